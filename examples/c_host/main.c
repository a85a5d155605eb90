/* A minimal host in C that links the installed KELDRANOR library and calls gfexfo_ for a
 * body at rest, as a marine host would at every time step.
 *
 * Usage: c_host WIND_FILE TURBINE_FILE RESULT_FILE [STEPS [DT]]
 *
 * Prints the thrust and the moment of the last step; the exit status is 0 when every call
 * returned IERR = 0 with finite loads, 1 otherwise, 2 on a wrong command line.
 * Build it against an installed copy with CMake (find_package(keldranor), this folder's
 * CMakeLists.txt) or with pkg-config:  cc main.c $(pkg-config --cflags --libs keldranor)
 */
#include <keldranor.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { ACCEL_START = 101, MAX_ENTRIES = 1000 };

static int put_name(char* filnam, int field, const char* name) {
  size_t n = strlen(name);
  if (n > KELDRANOR_FILNAM_FIELD) return 0;
  memcpy(filnam + field * KELDRANOR_FILNAM_FIELD, name, n);
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    fprintf(stderr, "usage: %s WIND_FILE TURBINE_FILE RESULT_FILE [STEPS [DT]]\n", argv[0]);
    return 2;
  }
  const long steps = argc > 4 ? strtol(argv[4], NULL, 10) : 100;
  const double dt = argc > 5 ? strtod(argv[5], NULL) : 0.1;
  if (steps < 1 || !(dt > 0.0)) {
    fprintf(stderr, "%s: STEPS must be 1 or more and DT positive\n", argv[0]);
    return 2;
  }

  /* The host's arrays, entries numbered from 1 as the header lists them. */
  static float rwork[MAX_ENTRIES], rcall[10], bodymot[KELDRANOR_BODYMOT_BLOCK];
  static float transf[KELDRANOR_TRANSF_BLOCK], velloc[KELDRANOR_VELLOC_BLOCK];
  static int32_t iwork[MAX_ENTRIES], icall[20];
  static char filnam[KELDRANOR_FILNAM_LENGTH];
  float hubpos[3] = {0.0f, 0.0f, 90.0f};
  float fext[KELDRANOR_FEXT_LENGTH];
  int32_t icoord = 1;
  memset(filnam, ' ', sizeof filnam);
  if (!put_name(filnam, 0, argv[1]) || !put_name(filnam, 1, argv[2]) ||
      !put_name(filnam, 2, argv[3])) {
    fprintf(stderr, "%s: a file name is longer than %d characters\n", argv[0],
            KELDRANOR_FILNAM_FIELD);
    return 2;
  }
  iwork[KELDRANOR_IWORK_ACCEL_INDEX - 1] = ACCEL_START;
  icall[KELDRANOR_ICALL_MODE - 1] = 3;
  icall[KELDRANOR_ICALL_IBODY - 1] = 1;
  rcall[KELDRANOR_RCALL_DTSIM - 1] = (float)dt;
  rcall[KELDRANOR_RCALL_RHO - 1] = 1.225f;
  transf[0] = transf[4] = transf[8] = 1.0f; /* body frame = global frame, at rest */

  for (long k = 0; k < steps; ++k) {
    int32_t ierr = 0;
    icall[KELDRANOR_ICALL_IFIRST - 1] = k == 0;
    icall[KELDRANOR_ICALL_IREPEAT - 1] = 0;
    /* The step's time k DT, worked out in double and rounded once, as keldranor-run gives
     * it; a product of single-precision numbers rounds otherwise (36 x 0.1f is 3.6000001,
     * not the 3.6 nearest 36 x 0.1), and the wind between the series' samples with it. */
    rcall[KELDRANOR_RCALL_TSIM - 1] = (float)((double)k * dt);
    gfexfo_(NULL, rwork, NULL, iwork, icall, rcall, NULL, NULL, NULL, NULL, hubpos, NULL, NULL,
            NULL, &icoord, NULL, NULL, NULL, NULL, filnam, bodymot, transf, velloc, fext, &ierr);
    if (ierr != KELDRANOR_SUCCESS) {
      fprintf(stderr, "%s: step %ld at t = %g s: IERR = %d\n", argv[0], k, (double)k * dt,
              (int)ierr);
      return 1;
    }
    for (int i = 0; i < KELDRANOR_FEXT_LENGTH; ++i) {
      if (!isfinite(fext[i])) {
        fprintf(stderr, "%s: step %ld: load %d is not finite\n", argv[0], k, i + 1);
        return 1;
      }
    }
  }
  printf("%ld steps: force %.1f %.1f %.1f N, moment %.1f %.1f %.1f N m\n", steps, fext[0], fext[1],
         fext[2], fext[3], fext[4], fext[5]);
  return 0;
}
