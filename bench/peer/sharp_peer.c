/* Peer timing for bench/sht_transform.cpp: libsharp's analysis (map2alm) and
 * synthesis (alm2map) of one real map on the same grid, 2bw rings of 2bw
 * pixels at colatitudes pi(2j+1)/(4bw) (Fejer's first rule), for degrees and
 * orders below bw, in double precision.
 *
 * Built and run by bench/run_sht_peer.sh, never by CMake.
 * Output: one line per bandwidth, "bw forward_ms inverse_ms roundtrip_error",
 * times the fastest of several runs after a warm-up call. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <libsharp/sharp.h>
#include <libsharp/sharp_almhelpers.h>
#include <libsharp/sharp_geomhelpers.h>

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + 1e-9 * t.tv_nsec;
}

static int cmp(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* Fastest time in ms of one job, repeated until about a second is spent. */
static double timeJob(sharp_jobtype type, void* alm, void* map, const sharp_geom_info* g,
                      const sharp_alm_info* a) {
  double runs[200];
  int n = 0;
  double spent = 0.0;
  sharp_execute(type, 0, alm, map, g, a, SHARP_DP, NULL, NULL); /* warm-up */
  while (n < 200 && (n < 5 || spent < 1.0)) {
    const double t0 = now();
    sharp_execute(type, 0, alm, map, g, a, SHARP_DP, NULL, NULL);
    runs[n] = now() - t0;
    spent += runs[n++];
  }
  qsort(runs, n, sizeof(double), cmp);
  return 1e3 * runs[0];
}

static double gaussian(void) {
  const double u = (rand() + 1.0) / (RAND_MAX + 2.0), v = (rand() + 1.0) / (RAND_MAX + 2.0);
  return sqrt(-2.0 * log(u)) * cos(6.283185307179586 * v);
}

int main(int argc, char** argv) {
  int bws[16], nbw = 0;
  for (int i = 1; i < argc && nbw < 16; ++i) bws[nbw++] = atoi(argv[i]);
  if (nbw == 0) {
    bws[0] = 64, bws[1] = 128, bws[2] = 256, bws[3] = 512, bws[4] = 1024;
    nbw = 5;
  }
  srand(42);
  for (int b = 0; b < nbw; ++b) {
    const int bw = bws[b], n = 2 * bw, lmax = bw - 1;
    sharp_geom_info* geom;
    sharp_alm_info* ainfo;
    sharp_make_fejer1_geom_info(n, n, 0.0, 1, n, &geom);
    sharp_make_triangular_alm_info(lmax, lmax, 1, &ainfo);
    const ptrdiff_t nalm = sharp_alm_count(ainfo);
    double* alm = malloc(sizeof(double) * 2 * nalm);  /* complex, m >= 0 */
    double* alm2 = malloc(sizeof(double) * 2 * nalm);
    double* map = malloc(sizeof(double) * n * n);
    for (int m = 0; m <= lmax; ++m)
      for (int l = m; l <= lmax; ++l) {
        const ptrdiff_t i = sharp_alm_index(ainfo, l, m);
        alm[2 * i] = gaussian();
        alm[2 * i + 1] = m == 0 ? 0.0 : gaussian();
      }
    void* aptr = alm;
    void* a2ptr = alm2;
    void* mptr = map;

    sharp_execute(SHARP_ALM2MAP, 0, &aptr, &mptr, geom, ainfo, SHARP_DP, NULL, NULL);
    sharp_execute(SHARP_MAP2ALM, 0, &a2ptr, &mptr, geom, ainfo, SHARP_DP, NULL, NULL);
    double err = 0.0;
    for (ptrdiff_t i = 0; i < 2 * nalm; ++i) err = fmax(err, fabs(alm[i] - alm2[i]));

    const double fwd = timeJob(SHARP_MAP2ALM, &a2ptr, &mptr, geom, ainfo);
    const double inv = timeJob(SHARP_ALM2MAP, &aptr, &mptr, geom, ainfo);
    printf("%d %.4f %.4f %.3e\n", bw, fwd, inv, err);
    fflush(stdout);
    free(alm);
    free(alm2);
    free(map);
    sharp_destroy_alm_info(ainfo);
    sharp_destroy_geom_info(geom);
  }
  return 0;
}
