#!/usr/bin/python3
"""A fake satellite for the rig's end-to-end test: standard library only.

Joins the rig at 127.0.0.1:<port>, proves the passphrase, assembles the
setlist and song blobs, asks for play and prints what it saw as JSON."""
import hashlib
import json
import socket
import struct
import sys
import zlib

PREFIX = b"tavrin-rig-auth\n"
SETLIST_LANE = "5C0DE000-0000-4000-8000-00000000534C"
SONG_LANE = "5C0DE000-0000-4000-8000-00000000504F"
UPCOMING_LANE = "5C0DE000-0000-4000-8000-000000005550"


def pad(b):
    return b + b"\0" * (4 - len(b) % 4)


def encode(address, *args):
    tags, data = ",", b""
    for a in args:
        if isinstance(a, bool):
            tags += "T" if a else "F"
        elif isinstance(a, int):
            tags += "h"
            data += struct.pack(">q", a)
        elif isinstance(a, str):
            tags += "s"
            data += pad(a.encode())
        else:
            raise ValueError(a)
    return pad(address.encode()) + pad(tags.encode()) + data


def read_string(d, i):
    end = d.index(b"\0", i)
    return d[i:end].decode(), i + (end - i) + (4 - (end - i) % 4)


def decode(d):
    address, i = read_string(d, 0)
    tags, i = read_string(d, i)
    args = []
    for t in tags[1:]:
        if t == "i":
            args.append(struct.unpack(">i", d[i:i + 4])[0]); i += 4
        elif t == "h":
            args.append(struct.unpack(">q", d[i:i + 8])[0]); i += 8
        elif t == "d":
            args.append(struct.unpack(">d", d[i:i + 8])[0]); i += 8
        elif t == "f":
            args.append(struct.unpack(">f", d[i:i + 4])[0]); i += 4
        elif t == "s":
            s, i = read_string(d, i); args.append(s)
        elif t == "b":
            n = struct.unpack(">I", d[i:i + 4])[0]
            args.append(d[i + 4:i + 4 + n]); i += 4 + n + (4 - n % 4) % 4
        elif t in "TF":
            args.append(t == "T")
        elif t == "N":
            args.append(None)
        elif t == "I":
            args.append("impulse")
    return address, args


def fnv1a(b):
    h = 2166136261
    for c in b:
        h = ((h ^ c) * 16777619) & 0xFFFFFFFF
    return h or 1


def main():
    port, passphrase, player = int(sys.argv[1]), sys.argv[2], sys.argv[3]
    rig = ("127.0.0.1", port)
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    s.settimeout(20)

    def receive_until(address, limit=5000):
        seen = []
        for _ in range(limit):
            m = decode(s.recvfrom(65536)[0])
            seen.append(m)
            if m[0] == address:
                return seen
        return seen

    out = {}
    s.sendto(encode("/tavrin/hello", "Drums", 1, player), rig)
    seen = receive_until("/tavrin/marks/index")
    welcome = [a for (addr, a) in seen if addr == "/tavrin/welcome"][0]
    nonce = welcome[2]
    out["nonce_ok"] = len(nonce) == 32 and all(c in "0123456789abcdef" for c in nonce)
    out["passphrase_required"] = welcome[3]
    chunks = {}
    for addr, a in seen:
        if addr == "/tavrin/score":
            lane, h, index, count, size, data = a[:6]
            chunks.setdefault(lane, {"hash": h & 0xFFFFFFFF, "count": count, "size": size, "parts": {}})
            chunks[lane]["parts"][index] = data
    for lane, name in ((SETLIST_LANE, "setlist"), (SONG_LANE, "song"), (UPCOMING_LANE, "upcoming")):
        c = chunks[lane]
        raw = b"".join(c["parts"][i] for i in range(c["count"]))
        out[name + "_fnv_ok"] = fnv1a(raw) == c["hash"]
        text = zlib.decompress(raw, -15)
        out[name + "_size_ok"] = len(text) == c["size"]
        out[name] = json.loads(text)
    clocks = [a for (addr, a) in seen if addr == "/tavrin/clock"]
    out["clock_arguments"] = len(clocks[0]) if clocks else 0
    out["marks_index"] = [a for (addr, a) in seen if addr == "/tavrin/marks/index"][0]
    out["order"] = [addr for (addr, a) in seen]

    proof = hashlib.sha256(PREFIX + nonce.encode() + b"\n" + passphrase.encode()).hexdigest()
    s.sendto(encode("/tavrin/auth", proof), rig)
    out["auth"] = receive_until("/tavrin/auth/result")[-1][1][0]
    s.sendto(encode("/tavrin/transport/play"), rig)
    # The clock that follows shows the transport running.
    for addr, a in receive_until("/tavrin/clock"):
        if addr == "/tavrin/clock":
            out["playing_after"] = a[1]
    s.sendto(encode("/tavrin/bye"), rig)
    print(json.dumps(out))


main()
