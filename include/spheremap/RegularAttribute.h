#ifndef GYRANT_SPHEREMAP_REGULARATTRIBUTE_H
#define GYRANT_SPHEREMAP_REGULARATTRIBUTE_H

#include "core/Point.h"

// Whole-array routines on regular attributes: per-vertex arrays of the
// regular sphere of bandwidth bw, 4 bw^2 ring entries (ring 0 next to z = -1)
// followed by the pole entries 4 bw^2 (z = -1) and 4 bw^2 + 1 (z = +1).
// Callers pass bw >= 1 and arrays of 4 bw^2 + 2 entries; nothing is checked.

// a[4bw^2] := mean of ring 0, a[4bw^2 + 1] := mean of ring 2bw - 1; the sums
// are taken in double precision (Point arrays component by component).
void reset_pole_vals(float* a, int bw);
void reset_pole_vals(double* a, int bw);
void reset_pole_vals(Tessary::Point* a, int bw);

// Clamps a[0..n-1] into [lo, hi]: first up to lo, then down to hi, so that
// with lo > hi every value ends as hi.
void trim_attribute(float* a, double lo, double hi, int n);

#endif
