#!/usr/bin/env python3
# Writes the sample firmware of a simulated VM-9 into WORK: the installed boot program 1.02
# (WORK/boot.bin, preloaded into the meter), and in WORK/home the new main program 2.10 in Intel
# HEX, the front end module 1.10 in S-records and the model description naming them. Each image
# ends with the identification block the meter reads back.
#   scripts/update-samples.py WORK
import sys
work = sys.argv[1]

def pattern(n, salt):
    return bytearray(((i * 131 + salt * 7 + (i >> 8)) & 0xFF) for i in range(n))

def block(b, name, major, minor, module):
    h = bytearray(b"\xff" * 32)
    h[0:len(name)] = name.encode()
    h[16], h[17] = major, minor
    h[30:32] = b"\x06\x21" if module else b"\x21\x06"
    b[-32:] = h

def ihex(base, data):
    out = []
    for i in range(0, len(data), 32):
        chunk = data[i:i + 32]
        a = (base + i) & 0xFFFF
        rec = bytes([len(chunk), a >> 8, a & 0xFF, 0]) + chunk
        out.append(":" + rec.hex().upper() + "%02X" % (-sum(rec) & 0xFF))
    return "\n".join(out + [":00000001FF"]) + "\n"

def srec(data):
    out = []
    for i in range(0, len(data), 16):
        chunk = data[i:i + 16]
        rec = bytes([len(chunk) + 3, i >> 8, i & 0xFF]) + chunk
        out.append("S1" + rec.hex().upper() + "%02X" % (0xFF - (sum(rec) & 0xFF)))
    return "\n".join(out + ["S9030000FC"]) + "\n"

boot = pattern(0x1000, 1); block(boot, "VM-9Boot", 1, 2, False)
open(f"{work}/boot.bin", "wb").write(boot)
main = pattern(0x4000, 2); block(main, "VM-9Main", 2, 10, False)
open(f"{work}/home/VM-9MainV210.hex", "w").write(ihex(0x4000, main))
module = pattern(0x1000, 3); block(module, "FE1", 1, 10, True)
open(f"{work}/home/FE1V110.s19", "w").write(srec(module))
open(f"{work}/home/VM-9.txt", "w", newline="").write(
    "MODEL\tVM-9\r\n\r\nSECTOR\tCOMPONENT\tIDENTIFIER\tVERSION\tLENGTH\tHDW\r\n"
    "Lb0\tBoot Program\tVM-9Boot\t1.02\t1\t0\r\n"
    "Lm4\tMain Program\tVM-9Main\t2.10\t4\t0\r\n"
    "T20\tFront end\tFE1\t1.10\t1\t0\r\n")
