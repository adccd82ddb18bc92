#pragma once

#include <QObject>

// The in-process notices of the emoji field: "TwinkellCharacterPaletteWillOpen" when it opens the emoji
// palette and "TwinkellCharacterPaletteDidChooseEmoji" when an emoji lands in it. The tray keeps the popover
// open in between.
class CharacterPaletteEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    static constexpr const char* willOpenName = "TwinkellCharacterPaletteWillOpen";
    static constexpr const char* didChooseEmojiName = "TwinkellCharacterPaletteDidChooseEmoji";

    // The process's one notice board; created on first use, owned by the application object when there is
    // one.
    static CharacterPaletteEvents& shared();

    void postWillOpen() { Q_EMIT willOpen(); }
    void postDidChooseEmoji() { Q_EMIT didChooseEmoji(); }

Q_SIGNALS:
    void willOpen();
    void didChooseEmoji();
};
