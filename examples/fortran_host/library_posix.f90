! Loading a shared library on Linux (and other POSIX systems): dlopen and dlsym of the C
! library, called through ISO_C_BINDING. The Windows twin is library_windows.f90; both give
! the module host_library with the same two routines.
module host_library
  use, intrinsic :: iso_c_binding, only: c_char, c_funptr, c_int, c_null_char, c_ptr, &
                                         c_associated, c_f_pointer, c_size_t
  implicit none
  private
  public :: open_library, find_routine

  integer(c_int), parameter :: RTLD_NOW = 2 ! resolve every symbol at once: fail here, not later

  interface
    function dlopen(filename, flag) bind(c, name='dlopen')
      import :: c_char, c_int, c_ptr
      character(kind=c_char), intent(in) :: filename(*)
      integer(c_int), value :: flag
      type(c_ptr) :: dlopen
    end function dlopen

    function dlsym(handle, symbol) bind(c, name='dlsym')
      import :: c_char, c_funptr, c_ptr
      type(c_ptr), value :: handle
      character(kind=c_char), intent(in) :: symbol(*)
      type(c_funptr) :: dlsym
    end function dlsym

    function dlerror() bind(c, name='dlerror')
      import :: c_ptr
      type(c_ptr) :: dlerror
    end function dlerror

    function strlen(text) bind(c, name='strlen')
      import :: c_ptr, c_size_t
      type(c_ptr), value :: text
      integer(c_size_t) :: strlen
    end function strlen
  end interface

contains

  ! Loads the library at PATH; HANDLE is null and MESSAGE the system's reason on failure.
  subroutine open_library(path, handle, message)
    character(*), intent(in) :: path
    type(c_ptr), intent(out) :: handle
    character(:), allocatable, intent(out) :: message
    handle = dlopen(to_c(path), RTLD_NOW)
    message = ''
    if (.not. c_associated(handle)) message = last_error()
  end subroutine open_library

  ! The address of the routine NAME in the loaded library; null and a reason when absent.
  subroutine find_routine(handle, name, routine, message)
    type(c_ptr), intent(in) :: handle
    character(*), intent(in) :: name
    type(c_funptr), intent(out) :: routine
    character(:), allocatable, intent(out) :: message
    routine = dlsym(handle, to_c(name))
    message = ''
    if (.not. c_associated(routine)) message = last_error()
  end subroutine find_routine

  ! A Fortran string as the C library wants it: the characters and a closing NUL.
  function to_c(text) result(c_text)
    character(*), intent(in) :: text
    character(kind=c_char) :: c_text(len(text) + 1)
    integer :: i
    do i = 1, len(text)
      c_text(i) = text(i:i)
    end do
    c_text(len(text) + 1) = c_null_char
  end function to_c

  ! dlerror's text (a C string owned by the C library) copied into a Fortran string.
  function last_error() result(text)
    character(:), allocatable :: text
    type(c_ptr) :: reason
    character(kind=c_char), pointer :: chars(:)
    integer :: i, n
    reason = dlerror()
    if (.not. c_associated(reason)) then
      text = 'no reason given'
      return
    end if
    n = int(strlen(reason))
    call c_f_pointer(reason, chars, [n])
    allocate (character(n) :: text)
    do i = 1, n
      text(i:i) = chars(i)
    end do
  end function last_error
end module host_library
