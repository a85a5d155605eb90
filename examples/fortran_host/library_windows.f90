! Loading a DLL on Windows: LoadLibraryA and GetProcAddress of KERNEL32.dll, called through
! ISO_C_BINDING. They follow the stdcall convention on 32-bit Windows (the directives below
! say so; a 64-bit compiler, whose Windows has one convention, ignores them). The Linux twin
! is library_posix.f90; both give the module host_library with the same two routines.
module host_library
  use, intrinsic :: iso_c_binding, only: c_char, c_funptr, c_int32_t, c_null_char, c_ptr, &
                                         c_associated
  implicit none
  private
  public :: open_library, find_routine

  interface
    function LoadLibraryA(filename) bind(c, name='LoadLibraryA')
      import :: c_char, c_ptr
      !GCC$ ATTRIBUTES STDCALL :: LoadLibraryA
      character(kind=c_char), intent(in) :: filename(*)
      type(c_ptr) :: LoadLibraryA
    end function LoadLibraryA

    function GetProcAddress(module, name) bind(c, name='GetProcAddress')
      import :: c_char, c_funptr, c_ptr
      !GCC$ ATTRIBUTES STDCALL :: GetProcAddress
      type(c_ptr), value :: module
      character(kind=c_char), intent(in) :: name(*)
      type(c_funptr) :: GetProcAddress
    end function GetProcAddress

    function GetLastError() bind(c, name='GetLastError')
      import :: c_int32_t
      !GCC$ ATTRIBUTES STDCALL :: GetLastError
      integer(c_int32_t) :: GetLastError
    end function GetLastError
  end interface

contains

  ! Loads the DLL at PATH (a name in the ANSI code page); HANDLE is null and MESSAGE names
  ! the system's error number on failure (126: not found, 193: a DLL of the other width).
  subroutine open_library(path, handle, message)
    character(*), intent(in) :: path
    type(c_ptr), intent(out) :: handle
    character(:), allocatable, intent(out) :: message
    handle = LoadLibraryA(to_c(path))
    message = ''
    if (.not. c_associated(handle)) message = last_error()
  end subroutine open_library

  ! The address of the routine NAME in the loaded DLL; null and a reason when absent.
  subroutine find_routine(handle, name, routine, message)
    type(c_ptr), intent(in) :: handle
    character(*), intent(in) :: name
    type(c_funptr), intent(out) :: routine
    character(:), allocatable, intent(out) :: message
    routine = GetProcAddress(handle, to_c(name))
    message = ''
    if (.not. c_associated(routine)) message = last_error()
  end subroutine find_routine

  ! A Fortran string as the system wants it: the characters and a closing NUL.
  function to_c(text) result(c_text)
    character(*), intent(in) :: text
    character(kind=c_char) :: c_text(len(text) + 1)
    integer :: i
    do i = 1, len(text)
      c_text(i) = text(i:i)
    end do
    c_text(len(text) + 1) = c_null_char
  end function to_c

  function last_error() result(text)
    character(:), allocatable :: text
    character(12) :: number
    write (number, '(I0)') GetLastError()
    text = 'Windows error '//trim(number)
  end function last_error
end module host_library
