/*
 * Keeps the shared object in a function-local static, initialised once even across threads.
 */
#include "CharacterPaletteEvents.h"

#include <QCoreApplication>

CharacterPaletteEvents& CharacterPaletteEvents::shared()
{
    static CharacterPaletteEvents* events = new CharacterPaletteEvents(QCoreApplication::instance());
    return *events;
}
