@echo off
rem Failures as a script sees them: errorlevel 0 by default, the code of
rem the failure with BATKIT_ERRORS set, the result still captured alone.
setlocal
set "B=%BATKIT%"
set "BATKIT_ERRORS="

%B% /md5 "no such file.txt"
if errorlevel 1 (echo FAIL default mode gave errorlevel %ERRORLEVEL%) else (echo PASS default mode exits 0)

set BATKIT_ERRORS=1
%B% /md5 "no such file.txt"
if errorlevel 3 (echo FAIL missing file gave errorlevel %ERRORLEVEL%) else if errorlevel 2 (echo PASS missing file is 2) else (echo FAIL missing file gave 0)

%B% /nosuchcommand
if errorlevel 2 (echo FAIL unknown command gave %ERRORLEVEL%) else if errorlevel 1 (echo PASS unknown command is 1) else (echo FAIL unknown command gave 0)

%B% /strlen abc >nul
if errorlevel 1 (echo FAIL success gave %ERRORLEVEL%) else (echo PASS success is 0)

rem Mode 2: the reason goes to standard error, so for /f captures the result alone.
set BATKIT_ERRORS=2
set "R="
for /f "delims=" %%A in ('%B% /download ftp://host/x out.bin 2^>nul') do set "R=%%A"
if "%R%"=="0" (echo PASS captured result alone) else (echo FAIL captured [%R%])
set "L="
for /f "delims=" %%A in ('%B% /left abc 2^>^&1') do set "L=%%A"
if "%L%"=="batkit /left: missing argument count (usage: /left text count)" (echo PASS reason line) else (echo FAIL reason line [%L%])

rem The result and the exit code together: the result into a file, the
rem code tested right after the run, then the result read back. Wine's
rem cmd drops the last byte when set /p reads a file without a line end,
rem so the file is read with for /f here, as the README says for Wine.
set BATKIT_ERRORS=1
set "R="
%B% /strsplit "alpha;beta" 2 ";" >"%TEMP%\bk-result.txt"
if errorlevel 1 echo FAIL result and code: errorlevel %ERRORLEVEL%
for /f "usebackq delims=" %%A in ("%TEMP%\bk-result.txt") do set "R=%%A"
if "%R%"=="beta" (echo PASS result and code: the result) else (echo FAIL result and code [%R%])
set "R="
%B% /download ftp://host/x out.bin >"%TEMP%\bk-result.txt"
if errorlevel 2 echo FAIL result and code: refused URL gave %ERRORLEVEL%
if not errorlevel 1 echo FAIL result and code: refused URL gave 0
for /f "usebackq delims=" %%A in ("%TEMP%\bk-result.txt") do set "R=%%A"
if "%R%"=="0" (echo PASS result and code: code 1 and the result 0) else (echo FAIL result and code [%R%])
del "%TEMP%\bk-result.txt"

echo DONE
