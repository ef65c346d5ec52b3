; The Windows installer of one architecture, made by makensis from the
; Windows build (cmake/DravikInstall.cmake passes the defines):
;   ARCH (x64 or x86), VERSION, BUILD_DIR (dravik.dll, dravik-render.exe),
;   README, LICENSE, OUTFILE.
; It installs into Program Files (the 32-bit folder for x86), registers the
; module with the regsvr32 of its architecture, so that it lands in that
; registry view, and adds an entry to the installed programs; the
; uninstaller unregisters it and removes every file and key it wrote.
; /S runs either silently.
Unicode true
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Dravik"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"

Name "${PRODUCT} ${VERSION} (${ARCH})"
OutFile "${OUTFILE}"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
!if ${ARCH} == "x64"
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES32\${PRODUCT}"
!endif

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${LICENSE}"

; The 64-bit module is registered, and its entry written, in the 64-bit
; view; the installer itself is a 32-bit program.
!macro UseArchitecture
  !if ${ARCH} == "x64"
    SetRegView 64
  !endif
!macroend

; regsvr32 of the module's own architecture: the 64-bit one only where file
; system redirection is off for this 32-bit process.
!macro Regsvr32 ARGS RESULT
  !if ${ARCH} == "x64"
    ${DisableX64FSRedirection}
  !endif
  ExecWait '"$SYSDIR\regsvr32.exe" ${ARGS}' ${RESULT}
  !if ${ARCH} == "x64"
    ${EnableX64FSRedirection}
  !endif
!macroend

!macro RemoveFiles
  Delete "$INSTDIR\dravik.dll"
  Delete "$INSTDIR\dravik-render.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
!macroend

Function .onInit
  !if ${ARCH} == "x64"
    ${IfNot} ${RunningX64}
      MessageBox MB_ICONSTOP "This installer is for 64-bit Windows; use the x86 one." /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  !endif
  !insertmacro UseArchitecture
FunctionEnd

Section "Dravik"
  SetOutPath "$INSTDIR"
  File "${BUILD_DIR}/dravik.dll"
  File "${BUILD_DIR}/dravik-render.exe"
  File "/oname=README.md" "${README}"
  File "/oname=LICENSE.txt" "${LICENSE}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ClearErrors
  !insertmacro Regsvr32 '/s "$INSTDIR\dravik.dll"' $0
  ${If} ${Errors}
  ${OrIf} $0 != 0
    ; A module that cannot register is no installation: nothing is left.
    !insertmacro Regsvr32 '/s /u "$INSTDIR\dravik.dll"' $1
    SetOutPath "$TEMP"
    !insertmacro RemoveFiles
    MessageBox MB_ICONSTOP "The module could not be registered (regsvr32 returned $0)." /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION} (${ARCH})"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Dravik developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro UseArchitecture
FunctionEnd

Section "Uninstall"
  !insertmacro Regsvr32 '/s /u "$INSTDIR\dravik.dll"' $0
  !insertmacro RemoveFiles
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
