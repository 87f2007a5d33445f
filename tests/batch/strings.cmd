@echo off
rem Captures batkit results with for /f as a user's script does and compares them.
setlocal
set "B=%BATKIT%"

set "R="
for /f "delims=" %%A in ('%B% /strlen "hello world"') do set "R=%%A"
if "%R%"=="11" (echo PASS strlen) else (echo FAIL strlen got [%R%])

set "R="
for /f "delims=" %%A in ('%B% /uppercase "make me loud"') do set "R=%%A"
if "%R%"=="MAKE ME LOUD" (echo PASS uppercase) else (echo FAIL uppercase got [%R%])

set "R="
for /f "delims=" %%A in ('%B% /strsplit "alpha;beta;gamma" 2 ";"') do set "R=%%A"
if "%R%"=="beta" (echo PASS strsplit) else (echo FAIL strsplit got [%R%])

rem An empty result leaves the variable unchanged, which is why it is cleared first.
set "R=untouched"
for /f "delims=" %%A in ('%B% /left abc 0') do set "R=%%A"
if "%R%"=="untouched" (echo PASS empty-result) else (echo FAIL empty-result got [%R%])

rem Results that begin with ";" need eol= set to something else.
set "R="
for /f "eol=| delims=" %%A in ('%B% /setright x 3 ";"') do set "R=%%A"
if "%R%"==";;x" (echo PASS eol) else (echo FAIL eol got [%R%])

set "R="
for /f "delims=" %%A in ('%B% /hex 48879') do set "R=%%A"
if "%R%"=="BEEF" (echo PASS hex) else (echo FAIL hex got [%R%])

rem Counting in a loop, the way scripts use /strpos and /mid together.
set "S=a-b-c"
set N=0
:again
for /f "delims=" %%A in ('%B% /strpos "%S%" "-"') do set "P=%%A"
if "%P%"=="0" goto done
set /a N+=1
set /a NEXT=P+1
for /f "delims=" %%A in ('%B% /mid "%S%" %NEXT%') do set "S=%%A"
goto again
:done
if "%N%"=="2" (echo PASS loop) else (echo FAIL loop got [%N%])
echo DONE
