/*
 * Defines the category object behind the header's declaration, enabled from QtInfoMsg upwards.
 */
#include "BackendLog.h"

Q_LOGGING_CATEGORY(backendLog, "twinkell.backend", QtInfoMsg)
