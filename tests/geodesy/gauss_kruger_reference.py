#!/usr/bin/env python3
"""The reference values of tests/geodesy/GaussKrugerTest.cpp's step-by-step
check (latitude 30°, longitude 114.3°, zone 38), computed again in 40-digit
decimal arithmetic with mpmath from the same series and constants (ten-decimal
pi, WGS 84 as the series writes it), so that they owe nothing to the C++ code
or to double rounding. Prints each quantity to 12 significant digits.

    python3 tests/geodesy/gauss_kruger_reference.py   (needs mpmath)
"""
from mpmath import mp, mpf, sin, cos, tan, sqrt, nstr

mp.dps = 40
a = mpf(6378137)
e2 = mpf("0.00669437999013")
ep2 = mpf("0.00673949674227")
pi = mpf("3.1415926535")


def radians(degrees):
    return degrees * pi / 180


m0 = a * (1 - e2)
m2 = 3 * e2 * m0 / 2
m4 = 5 * e2 * m2 / 4
m6 = 7 * e2 * m4 / 6
m8 = 9 * e2 * m6 / 8
a0 = m0 + m2 / 2 + 3 * m4 / 8 + 5 * m6 / 16 + 35 * m8 / 128
a2 = m2 / 2 + m4 / 2 + 15 * m6 / 32 + 7 * m8 / 16
a4 = m4 / 8 + 3 * m6 / 16 + 7 * m8 / 32
a6 = m6 / 32 + m8 / 16
a8 = m8 / 128

B = radians(mpf(30))
l = radians(mpf("114.3")) - radians(mpf(38 * 3))
t = tan(B)
eta2 = ep2 * cos(B) ** 2
N = a / sqrt(1 - e2 * sin(B) ** 2)
m = l * cos(B)
X0 = a0 * B - a2 * sin(2 * B) / 2 + a4 * sin(4 * B) / 4 - a6 * sin(6 * B) / 6 + a8 * sin(8 * B) / 8
x = X0 + N * t * (m**2 / 2 + (5 - t**2 + 9 * eta2 + 4 * eta2**2) * m**4 / 24 + (61 - 58 * t**2 + t**4) * m**6 / 720)
y = N * (m + (1 - t**2 + eta2) * m**3 / 6 + (5 - 18 * t**2 + t**4 + 14 * eta2 - 58 * t**2 * eta2) * m**5 / 120)

for name, value in [("l", l), ("t", t), ("eta2", eta2), ("N", N), ("m", m), ("a0", a0), ("a2", a2),
                    ("a4", a4), ("a6", a6), ("a8", a8), ("X0", X0), ("x", x), ("y", y)]:
    print(f"{name:5} {nstr(value, 12)}")
