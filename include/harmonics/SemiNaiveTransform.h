#ifndef GYRANT_HARMONICS_SEMINAIVETRANSFORM_H
#define GYRANT_HARMONICS_SEMINAIVETRANSFORM_H

// Spherical-harmonic transform of real samples on the 2bw x 2bw equiangular
// (Driscoll-Healy) grid.
//
// Grid: sample s = 2bw*j + k lies at colatitude theta_j = pi(2j+1)/(4bw) from
// z = +1 and longitude phi_k = pi*k/bw.
//
// Coefficients: f(l, m), 0 <= l < bw, |m| <= l, of the orthonormal complex
// harmonics with the Condon-Shortley phase,
//   Y_l^m(theta, phi) = Pbar_l^m(cos theta) e^{i m phi} / sqrt(2 pi),
// Pbar normalised to unit L2 norm on [-1, 1]; entry (l, m) of the real and of
// the imaginary array lies at tarnindex(m, l, bw). A constant c transforms to
// f(0, 0) = c sqrt(4 pi).
//
// Supported bandwidths: 4, 8, 16, ..., 1024. Others are refused with
// std::invalid_argument before anything is written.
//
// Plans, recurrence tables and buffers are built on the first transform of a
// bandwidth and kept for the life of the process (about 0.2 s and 70 MB at
// bw 1024). Calls from several threads are safe: they take turns.

namespace Tessary {

// True for the bandwidths the transform supports.
bool supportedBandwidth(int bw);

// Throws std::invalid_argument naming `bw` unless it is supported.
void requireSupportedBandwidth(int bw);

}  // namespace Tessary

// Index of (l, m) in a coefficient array: orders m >= 0 first, each with its
// degrees l = m..bw-1 ascending; then orders -(bw-1)..-1 likewise.
int tarnindex(int m, int l, int bw);

// For 0 < m < bw: out[0] = tarnindex(m, l, bw), out[1] = tarnindex(-m, l, bw).
// For m = 0 there is no negative order: out[1] repeats out[0] and is not to be used.
void tarnindex2(int m, int l, int bw, int* out);

// Number of doubles of order m's Legendre table in the cosine-series layout
// callers size their `legendreTable` from (2 * TableSize(0, bw)).
int TableSize(int m, int bw);

// Forward transform. Reads the 4bw^2 real samples `rdata` in grid order
// (`idata` is the imaginary part, which must be zero; it is not read), writes
// all bw^2 coefficients into `rcoeffs`/`icoeffs`: orders m >= 0 computed,
// m < 0 filled from f(l, -m) = (-1)^m conj f(l, m). `size` is the grid side
// 2bw. `legendreTable`, `workspace` and `cutoff` are accepted for the callers'
// calling sequence; the engine keeps its own tables and may be passed null.
// `dataformat` must be 1 (real samples). The samples are not changed.
void FST_semi_fly(const double* rdata, const double* idata, double* rcoeffs, double* icoeffs,
                  int size, double* legendreTable, double* workspace, int dataformat, int cutoff);

// Inverse transform: rdata[s] = sum over l < bw, |m| <= l of f(l, m) Y_l^m at
// sample s. Reads only the orders m >= 0 (the others follow from the real
// signal symmetry) and leaves the coefficient arrays unchanged, so repeated
// inverses agree. `idata`, when not null, receives the imaginary part: zero.
void InvFST_semi_fly(const double* rcoeffs, const double* icoeffs, double* rdata, double* idata,
                     int size, double* legendreTable, double* workspace, int dataformat,
                     int cutoff);

#endif
