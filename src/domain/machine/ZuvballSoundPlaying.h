#pragma once

// The machine's sounds as the machine model asks for them; the audio console decides how (and whether) they
// are heard. Every call is made on the main thread and returns at once.
class ZuvballSoundPlaying
{
public:
    virtual ~ZuvballSoundPlaying() = default;

    // Starts rendering the samples, once, so the first crank turn is heard.
    virtual void prepare() = 0;
    // One detent click; speed in degrees per second, sign ignored.
    virtual void click(double speed) = 0;
    // The ratchet catching a crank turned back.
    virtual void pawlKnock() = 0;
    // The one-second dispense body.
    virtual void dispense() = 0;
    // A sticker arrived.
    virtual void flourish(bool rare) = 0;
    // A completed turn with nothing to dispense: a dry double clack.
    virtual void emptyClack() = 0;
    // The machine came to rest or went away: silence now.
    virtual void quiet() = 0;
};
