@echo off
rem The elevated-copy example of the README, captured with for /f.
setlocal
set "B=%BATKIT%"
set "COPY=%TEMP%\batkit-admin-copy-%RANDOM%.exe"
if exist "%COPY%" del "%COPY%"

set "R="
for /f %%A in ('%B% /makeadmin "%B%" "%COPY%" 0') do set "R=%%A"
if "%R%"=="1" (echo PASS makeadmin new copy) else (echo FAIL makeadmin new copy got [%R%])
if exist "%COPY%" (echo PASS makeadmin copy exists) else (echo FAIL makeadmin copy missing)

rem A second run never replaces the copy.
set "R="
for /f %%A in ('%B% /makeadmin "%B%" "%COPY%" 1') do set "R=%%A"
if "%R%"=="0" (echo PASS makeadmin existing copy) else (echo FAIL makeadmin existing copy got [%R%])

del "%COPY%"
echo DONE
