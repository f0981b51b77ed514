// Run-time texts: concatenation and the Modelica String conversions. Every result is a
// new zero-terminated text in the simple-string area (work_memory.h), released with the
// string marks, never one by one. A text that does not fit fails with
// "stringmark+len+1<Endsimplestring" / "Room to allocate string".
//
// The conversions format into a local buffer of 100 bytes. A minimumLength or digit
// count whose magnitude is 40 or more fails with the condition text below and an empty
// message; a negative minimumLength left-justifies as in C.
#pragma once

// a followed by b (a null text counts as empty).
char* StringConcat(const char* a, const char* b);

// String(x): "%-*.*g" when leftJustified, else "%*.*g", with width minimumLength and 6
// significant digits. Fails with "precision<40 && minwidth<40".
char* RealToString(double x, int leftJustified, int minimumLength);
// String(x, significantDigits=...). Fails with "precision<40 && minwidth<40".
char* RealToStringDigits(double x, int leftJustified, int minimumLength, int significantDigits);
// The right-justified form of RealToStringDigits.
char* RealToStringPrecision(double x, int minimumLength, int significantDigits);
// String(x, format=...): "%" followed by the format text, which must be exactly one
// floating-point conversion: flags "-+ #0", a width, a precision and one of e E f F g G.
// Any other format fails with "validRealFormat(format)" and a message naming the format;
// a text of 100 characters or more fails with "buf[99]=='\\0'" and an empty message.
// The format text built stays allocated in the area, before the result.
char* RealToStringFormat(double x, const char* format);
// String(i): "%-*ld" or "%*ld". Fails with "minwidth<40".
char* IntegerToString(int i, int leftJustified, int minimumLength);
// String(i) with at least digits digits: "%*.*ld". Fails with "precision<40 && minwidth<40".
char* IntegerToStringPrecision(int i, int minimumLength, int digits);
// "true" for a non-zero b, else "false": "%-*s" or "%*s". Fails with "minwidth<40".
char* BooleanToString(int b, int leftJustified, int minimumLength);
