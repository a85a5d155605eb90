/* The library's first call in a fresh process, as a host makes it: loads the shared library,
 * makes the first call of a case (IFIRST = 1: opening the files, reading the turbine and wind
 * inputs, preparing the wind series, the first step's loads) and reports what that one call
 * cost: its wall time, the minor and major page faults of the process during the call and
 * the user and system time (getrusage). Everything before the call (loading the library,
 * resolving gfexfo_, the host's arrays) is left out, as a host pays it before its first step.
 * One call per process: the library keeps one model per process, and the point is the cost
 * of memory the process has never touched. scripts/bench_first_call.sh runs it repeatedly.
 *
 * Usage: bench_first_call LIBRARY WIND_FILE TURBINE_FILE RESULT_FILE
 * Prints one line: "ms minflt majflt user_ms system_ms"; exit status 0 when the call returned
 * IERR = 0, 1 when it failed, 2 on a wrong command line or a library that does not load.
 *
 *        bench_first_call --touch MIB
 * The cost of a first touch of fresh memory, for the page budget: maps MIB MiB of fresh
 * anonymous memory, writes one byte of every 4 KiB page and prints "small_us huge_us": the
 * microseconds per 4 KiB page, and (Linux; 0 elsewhere) per 2 MiB page of a mapping aligned
 * to 2 MiB and advised for huge pages (0 when the system gave small pages all the same).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>

#include "keldranor.h"

enum { ACCEL_START = 101, MAX_ENTRIES = 1000 };

static int put_name(char* filnam, int field, const char* name) {
  size_t n = strlen(name);
  if (n > KELDRANOR_FILNAM_FIELD) return 0;
  memcpy(filnam + field * KELDRANOR_FILNAM_FIELD, name, n);
  return 1;
}

static double seconds(const struct timespec* t) { return (double)t->tv_sec + 1e-9 * t->tv_nsec; }
static double ms_of(const struct timeval* t) { return 1e3 * (double)t->tv_sec + 1e-3 * t->tv_usec; }

enum { SMALL_PAGE = 4096, HUGE_PAGE = 2 << 20 };

static long minor_faults(void) {
  struct rusage r;
  getrusage(RUSAGE_SELF, &r);
  return r.ru_minflt;
}

/* Microseconds to write one byte of every 4 KiB page of `bytes` fresh bytes; with `huge`, of
 * a mapping aligned to 2 MiB and advised for huge pages, per 2 MiB page (0 when the faults
 * show small pages). -1 when nothing can be mapped. */
static double first_touch_us(size_t bytes, int huge) {
  char* raw =
      mmap(NULL, bytes + HUGE_PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return -1.0;
  char* p = (char*)(((uintptr_t)raw + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1));
#ifdef MADV_HUGEPAGE
  if (huge && madvise(p, bytes, MADV_HUGEPAGE) != 0) huge = 0;
#else
  huge = 0;
#endif
  struct timespec start, end;
  const long faults = minor_faults();
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (size_t i = 0; i < bytes; i += SMALL_PAGE) p[i] = 1;
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long taken = minor_faults() - faults;
  munmap(raw, bytes + HUGE_PAGE);
  const double us = 1e6 * (seconds(&end) - seconds(&start));
  if (!huge) return us / (double)(bytes / SMALL_PAGE);
  return taken <= 2 * (long)(bytes / HUGE_PAGE) ? us / (double)(bytes / HUGE_PAGE) : 0.0;
}

static int touch_only(const char* mib_text) {
  const long mib = strtol(mib_text, NULL, 10);
  if (mib < 2 || mib % 2 != 0) {
    fprintf(stderr, "bench_first_call: --touch needs an even number of MiB, 2 or more\n");
    return 2;
  }
  const size_t bytes = (size_t)mib << 20;
  const double small = first_touch_us(bytes, 0);
#ifdef MADV_HUGEPAGE
  const double huge = first_touch_us(bytes, 1);
#else
  const double huge = 0.0;
#endif
  printf("%.4f %.3f\n", small, huge);
  return small < 0.0 || huge < 0.0 ? 1 : 0;
}

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--touch") == 0) return touch_only(argv[2]);
  if (argc != 5) {
    fprintf(stderr, "usage: %s LIBRARY WIND_FILE TURBINE_FILE RESULT_FILE\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    fprintf(stderr, "%s: %s\n", argv[0], dlerror());
    return 2;
  }
  gfexfo_fn* entry = (gfexfo_fn*)dlsym(library, "gfexfo_");
  if (!entry) {
    fprintf(stderr, "%s: no gfexfo_ in %s\n", argv[0], argv[1]);
    return 2;
  }

  /* The host's arrays, entries numbered from 1 as the header lists them; a body at rest. */
  static float rwork[MAX_ENTRIES], rcall[10], bodymot[KELDRANOR_BODYMOT_BLOCK];
  static float transf[KELDRANOR_TRANSF_BLOCK], velloc[KELDRANOR_VELLOC_BLOCK];
  static int32_t iwork[MAX_ENTRIES], icall[20];
  static char filnam[KELDRANOR_FILNAM_LENGTH];
  float hubpos[3] = {0.0f, 0.0f, 90.0f};
  float fext[KELDRANOR_FEXT_LENGTH];
  int32_t icoord = 1, ierr = 0;
  memset(filnam, ' ', sizeof filnam);
  if (!put_name(filnam, 0, argv[2]) || !put_name(filnam, 1, argv[3]) ||
      !put_name(filnam, 2, argv[4])) {
    fprintf(stderr, "%s: a file name is longer than %d characters\n", argv[0],
            KELDRANOR_FILNAM_FIELD);
    return 2;
  }
  iwork[KELDRANOR_IWORK_ACCEL_INDEX - 1] = ACCEL_START;
  icall[KELDRANOR_ICALL_MODE - 1] = 3;
  icall[KELDRANOR_ICALL_IBODY - 1] = 1;
  icall[KELDRANOR_ICALL_IFIRST - 1] = 1;
  rcall[KELDRANOR_RCALL_DTSIM - 1] = 0.1f;
  rcall[KELDRANOR_RCALL_RHO - 1] = 1.225f;
  transf[0] = transf[4] = transf[8] = 1.0f;

  struct rusage before, after;
  struct timespec start, end;
  getrusage(RUSAGE_SELF, &before);
  clock_gettime(CLOCK_MONOTONIC, &start);
  entry(NULL, rwork, NULL, iwork, icall, rcall, NULL, NULL, NULL, NULL, hubpos, NULL, NULL, NULL,
        &icoord, NULL, NULL, NULL, NULL, filnam, bodymot, transf, velloc, fext, &ierr);
  clock_gettime(CLOCK_MONOTONIC, &end);
  getrusage(RUSAGE_SELF, &after);
  if (ierr != KELDRANOR_SUCCESS) {
    fprintf(stderr, "%s: the first call returned IERR = %d\n", argv[0], (int)ierr);
    return 1;
  }
  printf("%.4f %ld %ld %.3f %.3f\n", 1e3 * (seconds(&end) - seconds(&start)),
         after.ru_minflt - before.ru_minflt, after.ru_majflt - before.ru_majflt,
         ms_of(&after.ru_utime) - ms_of(&before.ru_utime),
         ms_of(&after.ru_stime) - ms_of(&before.ru_stime));
  return 0;
}
