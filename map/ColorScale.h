// Colour scales: a position on a scale, or three weights, turned into a colour.
//
// Colours are packed 24-bit RGB values 0xRRGGBB in an unsigned int (red in bits
// 16 to 23, green in 8 to 15, blue in 0 to 7). Built colours have bits 24 to 31
// clear; where a function hands back one of its input colours unchanged (the end
// cases of t, a zero weight sum) those bits pass through untouched.
//
// ColorScaleRGB is the one the recurrence map uses (red to cyan by relative
// count); the others complete the toolkit. Every function is pure and reentrant,
// and none fails: a NaN scale position counts as "at the start" (c1) and a NaN
// weight as 0, so no input can turn into an undefined integer conversion.
#pragma once

// The colour between c1 and c2, channel by channel, in single precision: c1 for
// t <= 0 (and NaN), c2 for t >= 1, halves rounded up.
unsigned int ColorScaleRGB(unsigned int c1, unsigned int c2, float t);

// The colour between c1 and c2 through hue, lightness and saturation, each moved
// straight between its two values (the hue takes no shortest way round).
unsigned int ColorScaleHSL(unsigned int c1, unsigned int c2, float t);

// Standard RGB to HSL: hue as a fraction of a turn in [0, 1), lightness and
// saturation in [0, 1]. Greys have hue and saturation 0.
void RGBtoHLS(unsigned int c, double &H, double &L, double &S);

// HSL back to RGB. Channels are truncated (not rounded), keeping their low 8
// bits, so a round trip through RGBtoHLS can lose 1 in a channel.
unsigned int HLStoRGB(double H, double L, double S);

// Weighted mix of three colours channel by channel. Weights are clamped to
// [0, 1]; when they sum to 0 the result is c1.
unsigned int ColorScaleRGB3(unsigned int c1, unsigned int c2, unsigned int c3,
                            float w1, float w2, float w3);

// Weighted mix of three colours in hue, lightness and saturation, weights as in
// ColorScaleRGB3.
unsigned int ColorScaleHSL3(unsigned int c1, unsigned int c2, unsigned int c3,
                            float w1, float w2, float w3);
