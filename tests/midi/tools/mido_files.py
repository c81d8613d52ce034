"""Writes MIDI files with mido and lists the meta events mido reads back.

usage: mido_files.py FOLDER
For each file NAME.mid written, NAME.txt lists one line per kept meta event,
"tick track kind payload", ordered by tick and then file order. A RIFF-wrapped
copy of one file is written as wrapped.rmi (listed like the bare file).
"""
import os
import struct
import sys

import mido

KINDS = {
    "set_tempo": lambda m: ("tempo", str(m.tempo)),
    "time_signature": lambda m: ("signature", "%d/%d" % (m.numerator, m.denominator)),
    "marker": lambda m: ("marker", m.text),
    "cue_marker": lambda m: ("cue", m.text),
    "lyrics": lambda m: ("lyric", m.text),
    "text": lambda m: ("text", m.text),
    "track_name": lambda m: ("trackName", m.name),
}


def song(ticks, format_):
    f = mido.MidiFile(type=format_, ticks_per_beat=ticks)
    tracks = 1 if format_ == 0 else 3
    for t in range(tracks):
        tr = mido.MidiTrack()
        f.tracks.append(tr)
        tr.append(mido.MetaMessage("track_name", name="Track %d" % t, time=0))
        if t == 0:
            tr.append(mido.MetaMessage("set_tempo", tempo=500000, time=0))
            tr.append(mido.MetaMessage("time_signature", numerator=3, denominator=4, time=0))
            tr.append(mido.MetaMessage("marker", text="Intro", time=ticks))
            tr.append(mido.MetaMessage("set_tempo", tempo=461538, time=ticks * 3))
            tr.append(mido.MetaMessage("time_signature", numerator=7, denominator=8, time=0))
            tr.append(mido.MetaMessage("cue_marker", text="Cue A", time=1))
        # Running status: several notes on one channel in a row.
        for n in range(4):
            tr.append(mido.Message("note_on", channel=t, note=60 + n, velocity=90, time=ticks // 4))
            tr.append(mido.Message("note_on", channel=t, note=60 + n, velocity=0, time=ticks // 4))
        tr.append(mido.Message("program_change", channel=t, program=5, time=0))
        tr.append(mido.MetaMessage("lyrics", text="Hel-", time=0))
        tr.append(mido.MetaMessage("lyrics", text="lo ", time=ticks // 2))
        tr.append(mido.MetaMessage("text", text="words %d" % t, time=7))
        tr.append(mido.Message("sysex", data=[0x7E, 0x7F, 0x09, 0x01], time=0))
        tr.append(mido.MetaMessage("marker", text="End", time=ticks * 2))
    return f


def listing(f):
    rows = []
    seq = 0
    for index, tr in enumerate(f.tracks):
        tick = 0
        for m in tr:
            tick += m.time
            if m.is_meta and m.type in KINDS:
                kind, payload = KINDS[m.type](m)
                rows.append((tick, seq, "%d %d %s %s" % (tick, index, kind, payload)))
                seq += 1
    rows.sort(key=lambda r: (r[0], r[1]))
    return "".join(r[2] + "\n" for r in rows)


def main():
    folder = sys.argv[1]
    for format_ in (0, 1, 2):
        for ticks in (96, 480, 1920):
            name = os.path.join(folder, "f%d-%d" % (format_, ticks))
            song(ticks, format_).save(name + ".mid")
            with open(name + ".txt", "w") as out:
                out.write(listing(mido.MidiFile(name + ".mid")))
    with open(os.path.join(folder, "f1-480.mid"), "rb") as f:
        smf = f.read()
    data = b"data" + struct.pack("<I", len(smf)) + smf + (b"\0" if len(smf) % 2 else b"")
    body = b"RMID" + b"INFO" + struct.pack("<I", 3) + b"abc\0" + data
    with open(os.path.join(folder, "wrapped.rmi"), "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


main()
