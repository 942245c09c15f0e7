#!/usr/bin/env python3
"""Writes melody.mid, the sample show's background music: a short tune of our own, one track, standard MIDI format 0.

Run it from anywhere; it writes beside itself. The output is byte-for-byte the same on every run.
"""
import os
import struct

TICKS_PER_QUARTER = 96
TEMPO_US_PER_QUARTER = 500000  # 120 beats a minute
PROGRAM = 11  # vibraphone (General MIDI numbering from 0)
CHANNEL = 0
VELOCITY = 80

# (note, length in eighths); note 0 is a rest. Two four-bar phrases in C major, the second answering the first.
MELODY = [
    (64, 2), (67, 1), (69, 1), (72, 2), (69, 2),
    (67, 1), (64, 1), (62, 1), (64, 1), (67, 4),
    (65, 2), (69, 1), (72, 1), (74, 2), (72, 1), (69, 1),
    (67, 6), (0, 2),
    (64, 2), (67, 1), (69, 1), (72, 2), (76, 2),
    (74, 1), (72, 1), (69, 1), (67, 1), (69, 4),
    (65, 2), (64, 1), (62, 1), (67, 2), (71, 2),
    (72, 6), (0, 2),
]


def variable_length(value):
    """A MIDI variable-length quantity: 7 bits a byte, most significant first, high bit set on all but the last."""
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def track_events():
    eighth = TICKS_PER_QUARTER // 2
    events = bytearray()
    events += variable_length(0) + b"\xff\x51\x03" + TEMPO_US_PER_QUARTER.to_bytes(3, "big")
    events += variable_length(0) + bytes([0xC0 | CHANNEL, PROGRAM])
    pending_rest = 0
    for note, eighths in MELODY:
        ticks = eighths * eighth
        if note == 0:
            pending_rest += ticks
            continue
        # Each note sounds for most of its length, so repeated notes stay distinct.
        sounding = ticks * 7 // 8
        events += variable_length(pending_rest) + bytes([0x90 | CHANNEL, note, VELOCITY])
        events += variable_length(sounding) + bytes([0x80 | CHANNEL, note, 0])
        pending_rest = ticks - sounding
    events += variable_length(pending_rest) + b"\xff\x2f\x00"
    return bytes(events)


def midi_file():
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, TICKS_PER_QUARTER)
    track = track_events()
    return header + b"MTrk" + struct.pack(">I", len(track)) + track


if __name__ == "__main__":
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "melody.mid")
    with open(path, "wb") as out:
        out.write(midi_file())
    print(path)
