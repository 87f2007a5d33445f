@echo off
rem Path, temporary-file and folder results used the way a script uses them.
setlocal
set "B=%BATKIT%"

set "R="
for /f "delims=" %%A in ('%B% /getpath "C:\some dir\file name.txt"') do set "R=%%A"
if "%R%"=="C:\some dir\" (echo PASS getpath) else (echo FAIL getpath got [%R%])

set "R="
for /f "delims=" %%A in ('%B% /getfilename "C:\some dir\file name.txt"') do set "R=%%A"
if "%R%"=="file name.txt" (echo PASS getfilename) else (echo FAIL getfilename got [%R%])

set "N=%R%"
set "R="
for /f "delims=" %%A in ('%B% /renameextension "%N%" log') do set "R=%%A"
if "%R%"=="file name.log" (echo PASS renameextension) else (echo FAIL renameextension got [%R%])

rem A temporary file in the system folder for temporary files: it exists after the run.
set "T="
for /f "delims=" %%A in ('%B% /tempfile "%TEMP%"') do set "T=%%A"
if defined T if exist "%T%" (echo PASS tempfile) else (echo FAIL tempfile got [%T%])
if not defined T echo FAIL tempfile printed nothing
if defined T del "%T%"

rem The folder path ends in a backslash, ready for a file name.
set "F="
for /f "delims=" %%A in ('%B% /getspecialfolder windows') do set "F=%%A"
if exist "%F%win.ini" (echo PASS getspecialfolder) else (echo FAIL getspecialfolder got [%F%])

set "R="
for /f "delims=" %%A in ('%B% /random 0') do set "R=%%A"
if "%R%"=="0" (echo PASS random) else (echo FAIL random got [%R%])

echo DONE
