// Number texts with the bytes of the C library's formatted printing, without its format
// parsing: the integer and exponent forms the matrix files are written in.
#pragma once

// The largest precision exponentText takes.
constexpr int largestExponentPrecision = 40;

// The text of "%*ld": v right-aligned in width characters (wider when its digits need
// it). Writes at most size characters, no terminator (those after the text may be
// overwritten); returns the length, or -1 when the text does not fit (nothing is written).
int integerText(char* out, int size, long v, int width);

// The text of "%*.*E" in the C locale and the default rounding: v rounded to precision
// digits after the point (0..largestExponentPrecision), "E", the sign and at least two
// exponent digits; "INF" and "NAN" with the value's sign. Right-aligned in width
// characters. Writes at most size characters, no terminator; returns the length, or -1
// when the text does not fit or the precision is out of range (nothing is written).
int exponentText(char* out, int size, double v, int width, int precision);
