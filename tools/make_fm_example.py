#!/usr/bin/env python3
# Writes a short VGM file for the YM2612: eight bars at 120 beats a minute (16 s) of a melody over
# three-note chords (C, Am, F, G twice, the second time ending on C) and a bass, each part on its
# own four-operator voice. Its spectrogram shows the emulated YM2612 in the docs:
#
#   python3 tools/make_fm_example.py /tmp/fm_example.vgm
#   build/player/cli/tamblor-cli render /tmp/fm_example.vgm -o /tmp/fm_example.wav
#   build/tools/spectrogram /tmp/fm_example.wav docs/images/emu_spectrogram_fm_example.png 16
#
# The YM2612's registers used (port 0: channels 1-3, port 1: channels 4-6, channel c at +c):
#   22        LFO off                    27  channel 3 normal, timers off    2B  DAC off
#   28        key: operators (bits 7-4) and channel (0-2 port 0, 4-6 port 1)
#   30-9F     per operator, at +0, +4, +8, +12 for operators 1, 3, 2, 4: DT/MUL, TL, KS/AR,
#             AM/D1R, D2R, D1L/RR, SSG-EG
#   A4, A0    block (bits 5-3) and F-number bits 10-8, then F-number bits 7-0
#   B0        feedback (bits 5-3), algorithm (bits 2-0)     B4  left and right on
import struct
import sys

RATE = 44100  # VGM samples a second
CLOCK = 7670453
BEAT = RATE // 2  # a quarter note at 120 beats a minute
BAR = 4 * BEAT

# The operators in register order (1, 3, 2, 4), each (DT/MUL, TL, KS/AR, AM/D1R, D2R, D1L/RR), and
# feedback/algorithm. Algorithm 4 (1 -> 2 + 3 -> 4): operators 2 and 4 are heard.
LEAD = ([(0x01, 0x28, 0x1F, 0x08, 0x04, 0x26), (0x02, 0x34, 0x1F, 0x0A, 0x04, 0x46),
         (0x01, 0x14, 0x1F, 0x04, 0x02, 0x17), (0x31, 0x18, 0x1F, 0x04, 0x02, 0x17)], 0x2C)
PAD = ([(0x01, 0x38, 0x14, 0x02, 0x00, 0x15), (0x03, 0x40, 0x14, 0x02, 0x00, 0x15),
        (0x31, 0x1E, 0x12, 0x01, 0x00, 0x15), (0x71, 0x1E, 0x12, 0x01, 0x00, 0x15)], 0x04)
BASS = ([(0x01, 0x24, 0x1F, 0x0C, 0x06, 0x58), (0x02, 0x38, 0x1F, 0x0C, 0x06, 0x58),
         (0x01, 0x16, 0x1F, 0x06, 0x03, 0x29), (0x01, 0x1E, 0x1F, 0x06, 0x03, 0x29)], 0x34)

NOTES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def frequency(name):
    """'A4' -> 440.0; 'C#5' and the like take a sharp."""
    semitone = NOTES[name[0]] + (1 if name[1] == "#" else 0)
    octave = int(name[-1])
    return 440.0 * 2 ** ((octave - 4) + (semitone - 9) / 12)


def block_and_fnum(hz):
    """The OPN pitch: hz = F-number x (clock / 144) x 2^block / 2^21, F-number below 2048."""
    for block in range(8):
        fnum = round(hz * 2**21 / (CLOCK / 144) / 2**block)
        if fnum < 2048:
            return block, fnum
    raise ValueError(hz)


def channel_address(channel):
    """(VGM command, register offset, key code) of channel 0-5."""
    port, c = divmod(channel, 3)
    return 0x52 + port, c, c + 4 * port


def voice(channel, instrument):
    command, c, _ = channel_address(channel)
    operators, feedback_algorithm = instrument
    out = []
    for slot, values in enumerate(operators):
        for base, value in zip((0x30, 0x40, 0x50, 0x60, 0x70, 0x80), values):
            out.append((command, base + 4 * slot + c, value))
        out.append((command, 0x90 + 4 * slot + c, 0))
    out += [(command, 0xB0 + c, feedback_algorithm), (command, 0xB4 + c, 0xC0)]
    return out


def note_on(channel, name):
    command, c, key = channel_address(channel)
    block, fnum = block_and_fnum(frequency(name))
    return [(0x52, 0x28, key), (command, 0xA4 + c, (block << 3) | (fnum >> 8)),
            (command, 0xA0 + c, fnum & 0xFF), (0x52, 0x28, 0xF0 | key)]


def part(channel, notes, events, gap=BEAT // 16):
    """notes: (name or None for a rest, beats); each note is keyed off a little before its end."""
    t = 0
    for name, beats in notes:
        length = int(beats * BEAT)
        if name:
            events.append((t, note_on(channel, name)))
            events.append((t + length - gap, [(0x52, 0x28, channel_address(channel)[2])]))
        t += length


CHORDS = [("C4", "E4", "G4"), ("A3", "C4", "E4"), ("F3", "A3", "C4"), ("G3", "B3", "D4")]
ENDING = [("C4", "E4", "G4"), ("A3", "C4", "E4"), ("F3", "A3", "C4"), ("G3", "B3", "D4"), ("E3", "G3", "C4")]
MELODY = [("E5", 1), ("G5", 1), ("C6", 1), ("G5", 1), ("A5", 2), ("E5", 1), ("C5", 1),
          ("F5", 1), ("A5", 1), ("C6", 1), ("A5", 1), ("G5", 1), ("F5", 1), ("E5", 1), ("D5", 1),
          ("E5", 0.5), ("F5", 0.5), ("G5", 1), ("C6", 1), ("E6", 1), ("A5", 1), ("G5", 1), ("E5", 2),
          ("F5", 1), ("A5", 1), ("D5", 1), ("B4", 1), ("C5", 4)]
# Each bar's root and fifth, bars 1 to 6; bar 7 is F then G, bar 8 a whole C.
BASS_BARS = [("C2", "G2"), ("A1", "E2"), ("F2", "C3"), ("G2", "D3"), ("C2", "G2"), ("A1", "E2")]


def song():
    events = [(0, [(0x52, 0x22, 0), (0x52, 0x27, 0), (0x52, 0x2B, 0)])]
    for channel, instrument in ((0, LEAD), (1, PAD), (2, PAD), (3, PAD), (4, BASS)):
        events.append((0, voice(channel, instrument)))
    part(0, MELODY, events)
    chords = [(chord, 4) for chord in CHORDS] + [(chord, 4) for chord in ENDING[:2]] + \
             [(ENDING[2], 2), (ENDING[3], 2), (ENDING[4], 4)]
    for voice_number in range(3):
        part(1 + voice_number, [(chord[voice_number], beats) for chord, beats in chords], events, BEAT // 8)
    bass = []
    for root, fifth in BASS_BARS:
        bass += [(root, 1), (root, 0.5), (root, 0.5), (fifth, 1), (root, 1)]
    bass += [("F2", 1), ("C3", 1), ("G2", 1), ("D3", 1), ("C2", 4)]
    part(4, bass, events)
    return sorted(events, key=lambda e: e[0])


def vgm(events, end):
    body = bytearray()
    now = 0
    for t, writes in events:
        while now < t:
            step = min(t - now, 0xFFFF)
            body += bytes([0x61]) + struct.pack("<H", step)
            now += step
        for command, register, value in writes:
            body += bytes([command, register, value])
    body += bytes([0x61]) + struct.pack("<H", end - now) + b"\x66"
    text = b"".join(s.encode("utf-16-le") + b"\0\0" for s in
                    ["FM example", "", "", "", "", "", "Tamblor", "", "2027", "", "made by tools/make_fm_example.py"])
    gd3 = b"Gd3 " + struct.pack("<II", 0x100, len(text)) + text
    header = bytearray(0x40)
    header[0:4] = b"Vgm "
    struct.pack_into("<I", header, 0x08, 0x150)
    struct.pack_into("<I", header, 0x14, len(header) + len(body) - 0x14)
    struct.pack_into("<I", header, 0x18, end)
    struct.pack_into("<I", header, 0x2C, CLOCK)
    struct.pack_into("<I", header, 0x34, len(header) - 0x34)
    whole = header + body + gd3
    struct.pack_into("<I", whole, 0x04, len(whole) - 4)
    return bytes(whole)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_fm_example.py OUT.vgm")
    with open(sys.argv[1], "wb") as out:
        out.write(vgm(song(), 8 * BAR + BEAT))


if __name__ == "__main__":
    main()
