// A small valid MIDI file for tests that hand one to MCI or pack one into a session.
#pragma once

#include <string>

// Format 0, one track at 120 beats a minute, 96 ticks a beat: middle C held for ten seconds, then the end.
inline std::string TenSecondMidi() {
    static const unsigned char kBytes[] = {
        'M',  'T',  'h',  'd',  0, 0, 0, 6,  0, 0, 0, 1, 0, 96, // header: format 0, one track
        'M',  'T',  'r',  'k',  0, 0, 0, 13,                    // track of 13 bytes
        0x00, 0x90, 60,   64,                                   // note on at once
        0x8F, 0x00, 0x80, 60,   0,                              // note off after 1920 ticks
        0x00, 0xFF, 0x2F, 0x00,                                 // end of track
    };
    return std::string(reinterpret_cast<const char*>(kBytes), sizeof kBytes);
}
