#pragma once

#include <QLoggingCategory>

// What the backend layer logs (the room socket's connections, why they end): "twinkell.backend". Its
// information is shown unless QT_LOGGING_RULES turns it off ("twinkell.backend.info=false"); its debugging
// detail only when turned on ("twinkell.backend.debug=true").
Q_DECLARE_LOGGING_CATEGORY(backendLog)
