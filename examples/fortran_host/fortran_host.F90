! A host in Fortran for the KELDRANOR library: it loads the library at run time, as a marine
! time-domain host loads its external-force module, and calls gfexfo_ at every time step for
! one body at rest, checking the status of every call.
!
! Usage: fortran_host LIBRARY WIND_FILE TURBINE_FILE RESULT_FILE [STEPS [DT [ROUTINE]]]
!   LIBRARY   the library file: libkeldranor.so (Linux), keldranor.dll or, for a host built
!             with -DKELDRANOR_STDCALL on 32-bit Windows, keldranor-stdcall.dll
!   STEPS     time steps (default 6000), DT the time step in s (default 0.1)
!   ROUTINE   the name to look up (default gfexfo_; the stdcall DLL also has gfexfo_@100)
! The library writes its traces fort.98 and fort.99 in the current folder and RESULT_FILE
! where the name says. The program prints the loads of the last step; exit status 0 when
! every call returned IERR = 0, 1 when a call failed, 2 on a wrong command line, 3 when the
! library or the routine cannot be found.
!
! The time is formed as the stand-in host keldranor-run forms it, TSIM = k*DT in double
! precision rounded once to single, so that a run of a case without body motion gives the
! same trace and result files as keldranor-run gives for it.
program fortran_host
  use, intrinsic :: iso_c_binding, only: c_char, c_double, c_float, c_funptr, c_int32_t, &
                                         c_ptr, c_f_procpointer
  use host_library, only: open_library, find_routine
  implicit none

  ! The routine's 25 arguments, every one passed by address (BIND(C) with no VALUE): the
  ! entries the library reads, 32-bit reals and integers; the arguments it never reads
  ! (assumed type, TYPE(*)) may be any array of the host's. FILNAM is an array of single
  ! characters, so that no hidden string length is passed after it.
  abstract interface
    subroutine gfexfo_routine(a1, rwork, a3, iwork, icall, rcall, a7, a8, a9, a10, hubpos, &
                              a12, a13, a14, icoord, a16, a17, a18, a19, filnam, bodymot, &
                              transf, velloc, fext, ierr) bind(c)
      import :: c_char, c_float, c_int32_t
#ifdef KELDRANOR_STDCALL
      ! keldranor-stdcall.dll: the routine removes its 100 bytes of arguments itself.
      !GCC$ ATTRIBUTES STDCALL :: gfexfo_routine
#endif
      type(*), dimension(*) :: a1, a3, a7, a8, a9, a10, a12, a13, a14, a16, a17, a18, a19
      real(c_float), intent(in) :: rwork(*)   ! acceleration block at IWORK(718)
      integer(c_int32_t), intent(in) :: iwork(*) ! 718 entries at least
      integer(c_int32_t), intent(in) :: icall(*) ! 12 at least: MODE, IBODY, IFIRST, IREPEAT
      real(c_float), intent(in) :: rcall(*)      ! 5 at least: TSIM, DTSIM, RHO
      real(c_float), intent(in) :: hubpos(3)     ! hub relative to the body origin
      integer(c_int32_t), intent(in) :: icoord   ! 1
      character(kind=c_char), intent(in) :: filnam(360) ! wind, turbine, result: 120 each
      real(c_float), intent(in) :: bodymot(*)    ! 12 per body, 7..9 velocity
      real(c_float), intent(in) :: transf(*)     ! 9 per body, body to global, by columns
      real(c_float), intent(in) :: velloc(*)     ! 6 per body, 4..6 angular velocity
      real(c_float), intent(out) :: fext(9)      ! thrust 1..3, gyroscopic moment 4..6
      integer(c_int32_t), intent(inout) :: ierr  ! 0 in; 0 success, -10 failure out
    end subroutine gfexfo_routine
  end interface

  integer, parameter :: ACCEL_START = 101 ! where the host keeps body 1's accelerations
  procedure(gfexfo_routine), pointer :: gfexfo
  type(c_ptr) :: library
  type(c_funptr) :: address
  character(:), allocatable :: library_path, routine_name, message
  character(len=120) :: wind_file, turbine_file, result_file
  integer :: steps, k, status
  real(c_double) :: dt

  ! The host's arrays.
  real(c_float) :: rwork(ACCEL_START + 5), rcall(10), hubpos(3), bodymot(12), transf(9)
  real(c_float) :: velloc(6), fext(9), unread(1)
  integer(c_int32_t) :: iwork(718), icall(20), icoord, ierr
  character(kind=c_char) :: filnam(360)

  call read_command_line(status)
  if (status /= 0) stop 2

  call open_library(library_path, library, message)
  if (len(message) > 0) then
    write (*, '(A)') 'fortran_host: cannot load '//library_path//': '//message
    stop 3
  end if
  call find_routine(library, routine_name, address, message)
  if (len(message) > 0) then
    write (*, '(A)') 'fortran_host: no routine '//routine_name//' in '//library_path//': '//message
    stop 3
  end if
  call c_f_procpointer(address, gfexfo)

  ! The body at rest: no velocity, no rotation (TRANSF the identity), no acceleration.
  rwork = 0.0
  iwork = 0
  iwork(718) = ACCEL_START
  icall = 0
  icall(2) = 3 ! MODE: the turbine's control method applies
  icall(3) = 1 ! IBODY: the turbine stands on body 1
  rcall = 0.0
  rcall(2) = real(dt, c_float) ! DTSIM
  rcall(5) = 1.225             ! RHO, kg/m3: loads in N and N m
  hubpos = [0.0, 0.0, 90.0]
  icoord = 1
  bodymot = 0.0
  transf = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]
  velloc = 0.0
  unread = 0.0
  call put_names(wind_file, turbine_file, result_file)

  do k = 0, steps - 1
    icall(6) = merge(1, 0, k == 0) ! IFIRST: the first call opens the files
    icall(12) = 0                  ! IREPEAT: one call per time step
    rcall(1) = real(real(k, c_double)*dt, c_float) ! TSIM
    ierr = 0
    call gfexfo(unread, rwork, unread, iwork, icall, rcall, unread, unread, unread, unread, &
                hubpos, unread, unread, unread, icoord, unread, unread, unread, unread, &
                filnam, bodymot, transf, velloc, fext, ierr)
    if (ierr /= 0) then
      write (*, '(A,I0,A,F0.3,A,I0)') 'fortran_host: gfexfo_ failed at step ', k + 1, &
        ', t = ', rcall(1), ' s: IERR = ', ierr
      stop 1
    end if
  end do
  write (*, '(I0,A,3ES15.6,A,3ES15.6)') steps, ' steps: force', fext(1:3), ' moment', fext(4:6)
  ! The main program's allocatable texts are not freed at its end by every compiler.
  deallocate (library_path, routine_name, message)

contains

  subroutine read_command_line(status)
    integer, intent(out) :: status
    character(len=400) :: arg
    integer :: n, io
    status = 2
    n = command_argument_count()
    if (n < 4 .or. n > 7) then
      write (*, '(A)') 'usage: fortran_host LIBRARY WIND_FILE TURBINE_FILE RESULT_FILE' // &
        ' [STEPS [DT [ROUTINE]]]'
      return
    end if
    call get_command_argument(1, arg)
    library_path = trim(arg)
    call get_command_argument(2, wind_file)
    call get_command_argument(3, turbine_file)
    call get_command_argument(4, result_file)
    steps = 6000
    dt = 0.1_c_double
    routine_name = 'gfexfo_'
    io = 0
    if (n >= 5) then
      call get_command_argument(5, arg)
      read (arg, *, iostat=io) steps
    end if
    if (n >= 6 .and. io == 0) then
      call get_command_argument(6, arg)
      read (arg, *, iostat=io) dt
    end if
    if (n >= 7) then
      call get_command_argument(7, arg)
      routine_name = trim(arg)
    end if
    if (io /= 0 .or. steps < 1 .or. .not. dt > 0.0_c_double) then
      write (*, '(A)') 'fortran_host: STEPS must be a whole number from 1 and DT positive'
      return
    end if
    status = 0
  end subroutine read_command_line

  ! FILNAM: the three names, each blank-padded to its field of 120 characters.
  subroutine put_names(wind, turbine, result)
    character(len=120), intent(in) :: wind, turbine, result
    character(len=360) :: all
    integer :: i
    all = wind//turbine//result
    do i = 1, 360
      filnam(i) = all(i:i)
    end do
  end subroutine put_names
end program fortran_host
