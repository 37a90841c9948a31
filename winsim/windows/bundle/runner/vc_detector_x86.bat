@echo off
rem The Visual C++ runtime check of the Windows test bundle: the runtime is
rem present when its DLL lies in the system folder of 32-bit programs.
setlocal
set "dll=%SystemRoot%\SysWOW64\vcruntime140.dll"
if not exist "%SystemRoot%\SysWOW64\" set "dll=%SystemRoot%\System32\vcruntime140.dll"
if exist "%dll%" (
  echo Visual C++ 2015-2022 Redistributable x86: INSTALLED
) else (
  echo Visual C++ 2015-2022 Redistributable x86: missing
)
