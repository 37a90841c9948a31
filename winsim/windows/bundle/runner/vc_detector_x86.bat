@echo off
rem The Visual C++ runtime check of the Windows test bundle: the runtime is
rem present when its DLL lies in the system folder of 32-bit programs.
setlocal
set "dll=%SystemRoot%\SysWOW64\vcruntime140.dll"
rem Without a 32-bit part that holds programs (a 32-bit Windows, or a Wine
rem prefix on a machine that cannot run 32-bit programs), the runtime is the
rem one of the own system folder.
if not exist "%SystemRoot%\SysWOW64\kernel32.dll" set "dll=%SystemRoot%\System32\vcruntime140.dll"
if exist "%dll%" (
  echo Visual C++ 2015-2022 Redistributable x86: INSTALLED
) else (
  echo Visual C++ 2015-2022 Redistributable x86: missing
)
