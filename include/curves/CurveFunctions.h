#ifndef GYRANT_CURVES_CURVEFUNCTIONS_H
#define GYRANT_CURVES_CURVEFUNCTIONS_H

// Curve functions: a scalar sampled at n equally spaced parameters of [0, 1]
// (sample k at k / (n - 1)). A re-timing map C, sampled the same way and
// linear between samples, moves the parameter s to w(s) = s - C(s).

// Gaussian smoothing of in into out (distinct arrays of n values): weight
// exp(-(i - j)^2 / (n sigma)^2) over the window |i - j| <= n / 2; the two end
// samples are copied.
void smooth_1D(double sigma, float* in, float* out, int n);

// dst[i] := src at the re-timed position (i / (n - 1) - map[i]) (n - 1),
// linear between samples and clamped to the ends. Returns true.
bool reorder_array_fwd(float* src, float* map, float* dst, int n);

// t_out[i] := the preimage s of t_in[i] under w (map of m samples); where
// several fit, the one nearest to t + C(t) (printing "n_t_star = %i at %f\n");
// where none does, t itself, and the result is false.
bool reorder_array(float* t_in, float* map, float* t_out, int n, int m);

#endif
