/* KELDRANOR: the wind-turbine external-force routine for a marine time-domain host.
 *
 * The library exports one routine, gfexfo_. The host calls it for the floating body that
 * carries the turbine at every time step (and possibly again within a step); it returns the
 * rotor thrust and the gyroscopic moment of the rotor in the body's own frame.
 *
 * Every argument is passed by address (the Fortran convention), nothing is returned.
 * Integers are 32-bit signed, reals 32-bit IEEE single precision. Entries are numbered from
 * 1, as the host numbers them. Arguments marked "not read" are never touched and may be null.
 * L, M and s are the host's units of length, mass and time; with lengths in m, masses in t
 * and RHO in t/m^3, forces come out in kN and moments in kN*m.
 *
 *  Pos  Name     Dir     Meaning                                                     Unit
 *   1   -        -       not read
 *   2   RWORK    in      host real array; the six reals from entry IWORK(718)         L/s^2,
 *                        + 6*(IBODY-1) are the body's acceleration block (1..3        rad/s^2
 *                        translational, 4..6 angular, body frame; traced only)
 *   3   -        -       not read
 *   4   IWORK    in      host integer array; only entry 718 is read: the entry of      -
 *                        RWORK where body 1's acceleration block begins
 *   5   ICALL    in      host integer array; entry 2 MODE (run mode), 3 IBODY (body    -
 *                        number, from 1), 6 IFIRST (1 on the first call of a
 *                        simulation), 12 IREPEAT (0 on the first call for a time step)
 *   6   RCALL    in      host real array; entry 1 TSIM (simulation time), 2 DTSIM      s, s,
 *                        (time step), 5 RHO (air density)                              M/L^3
 *   7-10 -       -       not read
 *  11   HUBPOS   in      3 reals: hub position relative to the body origin, body frame L
 *  12-14 -       -       not read
 *  15   ICOORD   in      coordinate-system switch; the only valid value is 1           -
 *  16-19 -       -       not read
 *  20   FILNAM   in      360 characters: three blank-padded names of 120 characters:  -
 *                        wind specification file, turbine input file, result file
 *  21   BODYMOT  in      12 reals per body, body IBODY from entry 12*(IBODY-1)+1;      L/s
 *                        entries 7..9: translational velocity, global frame
 *  22   TRANSF   in      9 reals per body, from entry 9*(IBODY-1)+1: body-to-global    -
 *                        rotation matrix, stored column by column
 *  23   VELLOC   in      6 reals per body, from entry 6*(IBODY-1)+1; entries 4..6:     rad/s
 *                        angular velocity, body frame
 *  24   FEXT     out     9 reals: 1..3 rotor thrust (at the hub), 4..6 gyroscopic      M*L/s^2,
 *                        moment on the rotor, body frame; 7..9 always 0 (see below)    M*L^2/s^2
 *  25   IERR     in/out  status: the host passes 0; 0 on return is success, -10 failure -
 *
 * What FEXT holds: FEXT(1..3) is the rotor thrust, the wind's force on the rotor along the
 * rotor axis, acting at the hub (the point HUBPOS). FEXT(4..6) is the gyroscopic moment
 * omega x H, the rate of change of the spinning rotor's angular momentum H as the body turns
 * it, that is the moment that must act on the rotor; the rotor's reaction on the body is its
 * negative, -(omega x H). The moment of the thrust about the body origin, HUBPOS x FEXT(1..3),
 * is not included: a host that applies the force at the body origin adds it.
 *
 * A failed call returns FEXT all zero and says why on the console (the host interface note
 * lists every message): unreadable or refused input files (the reason in the result file),
 * a first-step call after a start refused in the turbine or wind reader (a new start needs a
 * new process), a time, time step, air density, HUBPOS, BODYMOT(7..9), TRANSF, VELLOC(4..6)
 * or acceleration value that is not a finite number (checked before anything is stored, so
 * the next sane call goes on as if the bad one had never come), loads that are not finite,
 * a rotor axis that is vertical or cannot be normalised, an averaging window TMEAN / DTSIM
 * over 10000 samples (DTSIM = 0 among the causes), an empty coefficient table, a body number
 * or IWORK(718) below 1. Only a call without IFIRST = 1 while no initialisation has
 * succeeded, and one with IERR nonzero on entry, fail without a word. A wind time or
 * controller wind beyond the series or an end of a table is extrapolated and said once (once
 * per table end), and the call succeeds.
 *
 * Files: the library never writes across a file-size limit (RLIMIT_FSIZE), so none of its
 * writes raises SIGXFSZ; a host that must go on when its own files reach the limit ignores
 * that signal.
 *
 * A Fortran host declares it as below (examples/fortran_host holds a complete host). The
 * arguments the library never reads are of assumed type: any array of the host's will do.
 * FILNAM is an array of single characters, so that no hidden string length follows it. A
 * host of keldranor-stdcall.dll adds the line !GCC$ ATTRIBUTES STDCALL :: GFEXFO (gfortran)
 * or its compiler's equivalent.
 *
 *     INTERFACE
 *       SUBROUTINE GFEXFO(A1, RWORK, A3, IWORK, ICALL, RCALL, A7, A8, A9, A10, HUBPOS, &
 *                         A12, A13, A14, ICOORD, A16, A17, A18, A19, FILNAM, BODYMOT, &
 *                         TRANSF, VELLOC, FEXT, IERR) BIND(C, NAME='gfexfo_')
 *         USE, INTRINSIC :: ISO_C_BINDING, ONLY: C_CHAR, C_FLOAT, C_INT32_T
 *         TYPE(*), DIMENSION(*) :: A1, A3, A7, A8, A9, A10, A12, A13, A14, A16, A17, A18, A19
 *         REAL(C_FLOAT), INTENT(IN) :: RWORK(*)     ! 6 reals from IWORK(718) + 6*(IBODY-1)
 *         INTEGER(C_INT32_T), INTENT(IN) :: IWORK(*) ! 718 entries at least
 *         INTEGER(C_INT32_T), INTENT(IN) :: ICALL(*) ! 12 entries at least
 *         REAL(C_FLOAT), INTENT(IN) :: RCALL(*)      ! 5 entries at least
 *         REAL(C_FLOAT), INTENT(IN) :: HUBPOS(3)
 *         INTEGER(C_INT32_T), INTENT(IN) :: ICOORD
 *         CHARACTER(KIND=C_CHAR), INTENT(IN) :: FILNAM(360)
 *         REAL(C_FLOAT), INTENT(IN) :: BODYMOT(*)    ! 12 per body
 *         REAL(C_FLOAT), INTENT(IN) :: TRANSF(*)     ! 9 per body
 *         REAL(C_FLOAT), INTENT(IN) :: VELLOC(*)     ! 6 per body
 *         REAL(C_FLOAT), INTENT(OUT) :: FEXT(9)
 *         INTEGER(C_INT32_T), INTENT(INOUT) :: IERR
 *       END SUBROUTINE GFEXFO
 *     END INTERFACE
 */
#ifndef KELDRANOR_H
#define KELDRANOR_H

#include <stdint.h>

#if defined(_WIN32)
#if defined(KELDRANOR_BUILDING)
#define KELDRANOR_API __declspec(dllexport)
#else
#define KELDRANOR_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KELDRANOR_API __attribute__((visibility("default")))
#else
#define KELDRANOR_API
#endif

/* The calling convention: the C convention everywhere (cdecl on 32-bit Windows). A host of
 * keldranor-stdcall.dll, the stdcall build for 32-bit Windows, defines KELDRANOR_STDCALL
 * before it includes this header. */
#if defined(_WIN32) && !defined(_WIN64) && defined(KELDRANOR_STDCALL)
#define KELDRANOR_CALL __stdcall
#else
#define KELDRANOR_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The routine's type, for hosts that look it up at run time (dlsym, GetProcAddress). */
typedef void KELDRANOR_CALL gfexfo_fn(void* a1, float* RWORK, void* a3, int32_t* IWORK,
                                      int32_t* ICALL, float* RCALL, void* a7, void* a8, void* a9,
                                      void* a10, float* HUBPOS, void* a12, void* a13, void* a14,
                                      int32_t* ICOORD, void* a16, void* a17, void* a18, void* a19,
                                      char* FILNAM, float* BODYMOT, float* TRANSF, float* VELLOC,
                                      float* FEXT, int32_t* IERR);

KELDRANOR_API gfexfo_fn gfexfo_;

/* Entries of the host arrays that the library reads (1-based, as the host numbers them). */
enum {
  KELDRANOR_ICALL_MODE = 2,
  KELDRANOR_ICALL_IBODY = 3,
  KELDRANOR_ICALL_IFIRST = 6,
  KELDRANOR_ICALL_IREPEAT = 12,
  KELDRANOR_RCALL_TSIM = 1,
  KELDRANOR_RCALL_DTSIM = 2,
  KELDRANOR_RCALL_RHO = 5,
  KELDRANOR_IWORK_ACCEL_INDEX = 718,
  KELDRANOR_FILNAM_FIELD = 120,  /* characters per file name */
  KELDRANOR_FILNAM_LENGTH = 360, /* three names */
  KELDRANOR_BODYMOT_BLOCK = 12,  /* reals per body */
  KELDRANOR_TRANSF_BLOCK = 9,
  KELDRANOR_VELLOC_BLOCK = 6,
  KELDRANOR_ACCEL_BLOCK = 6,
  KELDRANOR_FEXT_LENGTH = 9
};

/* IERR on return. */
enum { KELDRANOR_SUCCESS = 0, KELDRANOR_FAILURE = -10 };

#ifdef __cplusplus
} /* extern "C" */

namespace keldranor::host_args {
inline constexpr int ICALL_MODE = KELDRANOR_ICALL_MODE;
inline constexpr int ICALL_IBODY = KELDRANOR_ICALL_IBODY;
inline constexpr int ICALL_IFIRST = KELDRANOR_ICALL_IFIRST;
inline constexpr int ICALL_IREPEAT = KELDRANOR_ICALL_IREPEAT;
inline constexpr int RCALL_TSIM = KELDRANOR_RCALL_TSIM;
inline constexpr int RCALL_DTSIM = KELDRANOR_RCALL_DTSIM;
inline constexpr int RCALL_RHO = KELDRANOR_RCALL_RHO;
inline constexpr int IWORK_ACCEL_INDEX = KELDRANOR_IWORK_ACCEL_INDEX;
inline constexpr int FILNAM_FIELD = KELDRANOR_FILNAM_FIELD;
inline constexpr int FILNAM_LENGTH = KELDRANOR_FILNAM_LENGTH;
} // namespace keldranor::host_args
#endif

#endif /* KELDRANOR_H */
