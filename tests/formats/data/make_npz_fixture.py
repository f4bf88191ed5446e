#!/usr/bin/env python3
"""Writes zip64.npz as numpy.savez_compressed lays it out, without numpy: every member a .npy
array opened with force_zip64, as numpy's writer does, so the local headers carry ZIP64 extra
fields. The wavefront: 32 x 32 doubles, 0.1 wave of Fringe spherical on a pupil of radius 14
pixels about the grid's centre, NaN outside; 550 nm, 150 mm, R 1200 mm, nulled."""
import math
import struct
import zipfile


def npy(shape, values, descr="<f8"):
    header = "{'descr': '%s', 'fortran_order': False, 'shape': %s, }" % (
        descr, "(" + ", ".join(str(s) for s in shape) + ("," if len(shape) == 1 else "") + ")")
    header += " " * ((64 - (10 + len(header) + 1) % 64) % 64) + "\n"
    out = b"\x93NUMPY\x01\x00" + struct.pack("<H", len(header)) + header.encode("latin1")
    fmt = {"<f8": "<d", "<f4": "<f", "|b1": "<?"}[descr]
    return out + b"".join(struct.pack(fmt, v) for v in values)


n, radius = 32, 14.0
wf = []
for row in range(n):
    for col in range(n):
        x, y = (col - (n - 1) / 2) / radius, (row - (n - 1) / 2) / radius
        r2 = x * x + y * y
        wf.append(0.1 * (6 * r2 * r2 - 6 * r2 + 1) if r2 <= 1 else math.nan)
arrays = {"wf": npy((n, n), wf), "ref_wvl": npy((), [550.0]), "dia": npy((), [150.0]),
          "roc": npy((), [1200.0]), "obsc": npy((), [0.0]), "null": npy((), [True], "|b1"),
          "conic": npy((), [-1.0])}
with zipfile.ZipFile("zip64.npz", "w", compression=zipfile.ZIP_DEFLATED) as z:
    for key, data in arrays.items():
        with z.open(key + ".npy", "w", force_zip64=True) as f:
            f.write(data)
