#ifndef GYRANT_VOLUME_CONVOLUTION3D_H
#define GYRANT_VOLUME_CONVOLUTION3D_H

// Smoothing and correlation of volumes through the 3-D discrete Fourier
// transform (FFTW, double precision; volumes stay float). Volumes index from
// 0; a spectrum is held as two volumes re and im of the same sizes. Forward
// transforms are unnormalised (e^(-2 pi i u r / N)); convolution3D applies the
// 1 / (size0 size1 size2) once.
//
// Smoothing: Gaussian3D, fftshift3D, compute_fourier_transform of the kernel,
// then convolution3D of each volume; smoothWithGaussian3D does the same in one
// call, several times faster. Correlation: compute_fourier_transform of
// B, then convolution3D(A, re, im, true); the largest value of A then marks
// the shift that best aligns A to B.

#include <initializer_list>

#include "core/DenseArrays.h"
#include "volume/Grid3D.h"

namespace Tessary {

// m x n x p Gaussian of standard deviation sigma (in units of the smallest
// voxel side) centred at voxel (ceil(m/2), ceil(n/2), ceil(p/2)), normalised
// to sum 1; prints the sum before normalising. A sigma that is not positive
// gives the limit kernel: 1 at the centre.
floatArray3D Gaussian3D(const Grid3D& grid, float sigma);

// The smoothing above (Gaussian3D, fftshift3D, compute_fourier_transform,
// convolution3D of each volume) in one call, with the same printed sum and
// the same results up to rounding: each volume, of the grid's sizes, is
// convolved circularly with the shifted kernel. The kernel is a product of
// one Gaussian per axis, so the volumes are convolved axis by axis, without
// the kernel's volume or its spectrum.
void smoothWithGaussian3D(const Grid3D& grid, float sigma,
                          std::initializer_list<floatArray3D*> volumes);

// Gaussian smoothing of one volume of the grid's sizes (sigma in units of
// the smallest voxel side), the volume taken to go on beyond the grid as its
// nearest border voxel instead of wrapping round it: along each axis in
// turn, a Gaussian of that axis' sigma in its voxels, cut at four of them
// and normalised to sum 1. A sigma that is not positive changes nothing.
void smoothWithGaussian3DBeyondBorder(const Grid3D& grid, float sigma, floatArray3D& volume);

// Every element moved circularly by floor(size/2) along each axis.
floatArray3D fftshift3D(const floatArray3D& volume);

// The spectrum of the real volume `in` into re and im, which must already
// have in's sizes.
void compute_fourier_transform(floatArray3D& in, floatArray3D& re, floatArray3D& im);

// io := io circularly convolved with the volume B whose spectrum is (re, im):
// io'(x) = sum_z io(x - z) B(z); with correlate, io'(x) = sum_z io(z + x) B(z).
// The real part of the result is kept. re, im and io have the same sizes.
void convolution3D(floatArray3D& io, const floatArray3D& re, const floatArray3D& im,
                   bool correlate);

}  // namespace Tessary

#endif
