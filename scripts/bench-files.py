#!/usr/bin/env python3
"""Writes the inputs of the whole-command comparisons of scripts/bench into one folder.

  table.log    a typed table of 2048 rows with a date and a time column (lumatrace-cli show)
  image.hex    an Intel HEX file filling 16 pages of 64 KiB (1 MiB of data)
  image.s19    a Motorola S-record file filling one 64 KiB image
  bigscan.json a remote limit scan of 2100 transponders, more than a typed table holds
"""
import os
import sys


def table(path):
    cols = ["Chan\tChar\t8\t0", "Freq\tUint\t4\t2", "Level\tLevel\t2\t1", "CN\tInt\t2\t1",
            "MER\tInt\t2\t1", "BER\tFloat\t4\t0", "Lock\tEnum\t1\t2\t0=No,1=Yes,", "Date\tDate\t4\t0",
            "Time\tTime\t3\t0", "Name\tChar\t12\t0"]
    lines = ["Table\t3", "Model\tKestrelS2", "Units\tdBuV", "Column\tType\tLength\tPlaces"] + cols
    lines += ["", "names"]
    for r in range(2048):
        lines.append("C%d\t%d.%02d\t%d.%d\t%d.%d\t%d.%d\t1.25E-0%d\t%s\t05/%02d/2023\t12:%02d:%02d\tTransponder%d"
                     % (r, 47 + r, r % 100, 40 + r % 30, r % 10, 20 + r % 15, r % 10, 25 + r % 10, r % 10,
                        1 + r % 8, "Yes" if r % 3 else "No", 1 + r % 28, r % 60, (r * 7) % 60, r))
    with open(path, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n")


def checksum(data):
    return (-sum(data)) & 0xFF


def data_byte(addr):
    return (addr * 7 + (addr >> 8)) & 0xFF or 1  # never the blank 0xFF


def hex_file(path):
    out = []
    for page in range(16):
        rec = [2, 0, 0, 4, 0, page]
        out.append(":" + "".join("%02X" % b for b in rec) + "%02X" % checksum(rec))
        for addr in range(0, 0x10000, 32):
            data = [data_byte((page << 16) + addr + i) for i in range(32)]
            rec = [32, addr >> 8, addr & 0xFF, 0] + data
            out.append(":" + "".join("%02X" % b for b in rec) + "%02X" % checksum(rec))
    out.append(":00000001FF")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def s19_file(path):
    out = ["S00600004844521B"]
    count = 0
    for addr in range(0, 0x10000, 32):
        data = [data_byte(addr + i) for i in range(32)]
        rec = [len(data) + 3, addr >> 8, addr & 0xFF] + data
        out.append("S1" + "".join("%02X" % b for b in rec) + "%02X" % ((~sum(rec)) & 0xFF))
        count += 1
    rec = [3, count >> 8, count & 0xFF]
    out.append("S503" + "%04X" % count + "%02X" % ((~sum(rec)) & 0xFF))
    out.append("S9030000FC")
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def big_scan(path):
    rows = []
    for i in range(2100):
        rows.append('{"Orbit": "97.0W", "Tran": "%d", "Level": -45.6, "Freq": %d.000, "CN": 12.1, '
                    '"Lock": "LOCK", "Polar": 1, "Band": 0}' % (i + 1, 10700 + i))
    with open(path, "w") as f:
        f.write('{\n"Version": 3,\n"Orbit": "97.0W",\n"Model": "VM-9",\n"SatTable": [\n' + ",\n".join(rows)
                + "\n]\n}\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    table(os.path.join(folder, "table.log"))
    hex_file(os.path.join(folder, "image.hex"))
    s19_file(os.path.join(folder, "image.s19"))
    big_scan(os.path.join(folder, "bigscan.json"))


if __name__ == "__main__":
    main()
