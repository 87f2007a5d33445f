@echo off
rem The most common loop in batch, over a folder whose file names lie outside
rem the ANSI code page: every file is reached under its own name.
setlocal
set "B=%BATKIT%"
set "N=0"
pushd "%WIDE_DIR%"
for %%F in (*) do call :hash "%%F"
popd
if "%N%"=="6" (echo PASS every name reached) else (echo FAIL reached %N% of 6 names)
echo DONE
goto :eof

:hash
set "R="
for /f "delims=" %%A in ('%B% /md5 "%~1"') do set "R=%%A"
if "%R%"=="b7c7a19ff9841101a57b7867181d267e" set /a N+=1
goto :eof
