#!/usr/bin/python3
"""Writes the built-in model's hot-water draw profile, model/data/StorageTankDrawProfile.txt.

    write_draw_profile.py [OUTPUT]     (default: model/data/StorageTankDrawProfile.txt)

The profile is the 24-hour medium tapping cycle ("M": 23 draws, 5.845 kWh in all) of the
European test standard for water heaters. Each draw delivers its energy Q at a constant
mass flow m = f/60 kg/s (f the flow in l/min, 1 kg per litre) for the time
d = Q / (4186 * 45 * m) s that water heated by 45 K takes to carry Q. A draw starting at
t0 gives the rows (t0, 0), (t0 + 1, m), (t0 + d, m), (t0 + d + 1, 0): one-second ramps,
so that the abscissae increase strictly and the trapezoid integral of a draw is m * d.
The rows (0, 0) and (86400, 0) close the day.

The file is a text matrix file holding the double matrix "Flow" (time in s, mass flow in
kg/s), 94 rows and 2 columns.
"""
import os
import sys

WATER_CP = 4186.0      # J/(kg K), the standard's value for water
TEMPERATURE_RISE = 45.0   # K
KWH = 3.6e6            # J

# (start hh:mm, energy kWh, flow l/min) of the 23 draws.
DRAWS = [
    ("07:00", 0.105, 3), ("07:05", 1.4, 6), ("07:30", 0.105, 3), ("08:01", 0.105, 3),
    ("08:15", 0.105, 3), ("08:30", 0.105, 3), ("08:45", 0.105, 3), ("09:00", 0.105, 3),
    ("09:30", 0.105, 3), ("10:30", 0.105, 3), ("11:30", 0.105, 3), ("11:45", 0.105, 3),
    ("12:45", 0.315, 4), ("14:30", 0.105, 3), ("15:30", 0.105, 3), ("16:30", 0.105, 3),
    ("18:00", 0.105, 3), ("18:15", 0.105, 3), ("18:30", 0.105, 3), ("19:00", 0.105, 3),
    ("20:30", 0.735, 4), ("21:15", 0.105, 3), ("21:30", 1.4, 6),
]
DAY = 86400.0


def rows():
    table = [(0.0, 0.0)]
    for start, energy, flow in DRAWS:
        hours, minutes = (int(x) for x in start.split(":"))
        t0 = 3600.0 * hours + 60.0 * minutes
        m = flow / 60.0
        d = energy * KWH / (WATER_CP * TEMPERATURE_RISE * m)
        table += [(t0, 0.0), (t0 + 1.0, m), (t0 + d, m), (t0 + d + 1.0, 0.0)]
    table.append((DAY, 0.0))
    for (a, _), (b, _) in zip(table, table[1:]):
        if not b > a:
            raise SystemExit(f"abscissae do not increase at {a} s")
    return table


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    path = argv[1] if len(argv) > 1 else os.path.join(here, "..", "model", "data",
                                                      "StorageTankDrawProfile.txt")
    table = rows()
    with open(path, "w", encoding="ascii") as f:
        f.write("#1\n")
        f.write(f"double Flow({len(table)},2)  # time (s), hot-water mass flow (kg/s)\n")
        for t, m in table:
            f.write(f"{t!r} {m!r}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
