#!/usr/bin/env python3
"""Makes a small real media file for the download tests and benchmark.

Usage: make_media.py KIND OUT [SECONDS]
KIND: mp3 (sox + lame), flac (sox + flac), ogg (sox), m4a, html.
MP3, FLAC and Ogg are encoded from a sine tone. The M4A is an MP4 container
with one AAC-LC track (a complete sample table and decoder description;
the frames are silent-frame stand-ins, which tag readers never decode), as
no AAC encoder comes with Debian's sox. Exits with 77 when a tool is
missing.
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile


def need(tool):
    if shutil.which(tool) is None:
        print("missing tool: " + tool, file=sys.stderr)
        sys.exit(77)


def tone(path, seconds):
    need("sox")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path,
                    "synth", str(seconds), "sine", "440", "vol", "0.3"],
                   check=True, capture_output=True)


def box(kind, payload):
    return struct.pack(">I", 8 + len(payload)) + kind + payload


def full(kind, payload, version=0, flags=0):
    return box(kind, struct.pack(">I", (version << 24) | flags) + payload)


def descriptor(tag, payload):
    return bytes([tag, len(payload)]) + payload


def m4a(path, seconds):
    count = max(1, int(seconds * 44100 / 1024))
    # An AAC-LC "silent" frame for a stereo channel pair.
    frame = bytes([0x21, 0x10, 0x04, 0x60, 0x8C, 0x1C])
    matrix = struct.pack(">9I", 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
    duration = count * 1024
    mvhd = full(b"mvhd", struct.pack(">IIII", 0, 0, 44100, duration) +
                struct.pack(">IH", 0x10000, 0x100) + b"\0" * 10 + matrix +
                b"\0" * 24 + struct.pack(">I", 2))
    tkhd = full(b"tkhd", struct.pack(">IIIII", 0, 0, 1, 0, duration) +
                b"\0" * 8 + struct.pack(">HHHH", 0, 0, 0x100, 0) + matrix +
                struct.pack(">II", 0, 0), flags=7)
    mdhd = full(b"mdhd", struct.pack(">IIIIHH", 0, 0, 44100, duration,
                                     0x55C4, 0))
    hdlr = full(b"hdlr", struct.pack(">I", 0) + b"soun" + b"\0" * 12 +
                b"SoundHandler\0")
    esds = full(b"esds", descriptor(3, struct.pack(">HB", 1, 0) + descriptor(
        4, struct.pack(">BB", 0x40, 0x15) + b"\0\x18\0" +
        struct.pack(">II", 128000, 128000) +
        descriptor(5, bytes([0x12, 0x10]))) + descriptor(6, b"\x02")))
    mp4a = box(b"mp4a", b"\0" * 6 + struct.pack(">H", 1) + b"\0" * 8 +
               struct.pack(">HHHHI", 2, 16, 0, 0, 44100 << 16) + esds)
    stsd = full(b"stsd", struct.pack(">I", 1) + mp4a)
    stts = full(b"stts", struct.pack(">III", 1, count, 1024))
    stsc = full(b"stsc", struct.pack(">IIII", 1, 1, count, 1))
    stsz = full(b"stsz", struct.pack(">II", 0, count) +
                struct.pack(">I", len(frame)) * count)

    def moov(offset):
        stco = full(b"stco", struct.pack(">II", 1, offset))
        stbl = box(b"stbl", stsd + stts + stsc + stsz + stco)
        dinf = box(b"dinf", full(b"dref", struct.pack(">I", 1) +
                                 full(b"url ", b"", flags=1)))
        minf = box(b"minf", full(b"smhd", struct.pack(">HH", 0, 0)) + dinf +
                   stbl)
        trak = box(b"trak", tkhd + box(b"mdia", mdhd + hdlr + minf))
        return box(b"moov", mvhd + trak)

    ftyp = box(b"ftyp", b"M4A " + struct.pack(">I", 0) + b"M4A mp42isom")
    head = ftyp + moov(0)
    data = frame * count
    with open(path, "wb") as f:
        f.write(ftyp + moov(len(head) + 8) + box(b"mdat", data))


def main():
    kind, out = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 1.0
    if kind == "m4a":
        m4a(out, seconds)
        return
    if kind == "html":
        with open(out, "w") as f:
            f.write("<!DOCTYPE html><html><body>404</body></html>")
        return
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "tone.wav")
        if kind == "ogg":
            need("sox")
            tone(out, seconds)
            return
        tone(wav, seconds)
        if kind == "mp3":
            need("lame")
            subprocess.run(["lame", "--quiet", "-b", "128", wav, out],
                           check=True)
        elif kind == "flac":
            need("flac")
            subprocess.run(["flac", "--silent", "-f", "-o", out, wav],
                           check=True)
        else:
            sys.exit("unknown kind " + kind)


if __name__ == "__main__":
    main()
