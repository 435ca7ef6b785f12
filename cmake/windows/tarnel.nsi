; Tarnel's installer for Windows, made by scripts/windows package:
;   makensis -DVERSION=0.1.0 -DSTAGE=folder -DOUTFILE=tarnel-0.1.0-setup.exe tarnel.nsi
; For the current user, no administrator needed: the programs in %LOCALAPPDATA%\Programs\Tarnel,
; a Start menu folder, an uninstaller listed under Apps. The data-source file is the library's
; and the user's own: the installer neither writes nor removes it.
; A 64-bit installer, for the 64-bit programs it installs.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "Tarnel ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarnel"
InstallDirRegKey HKCU "Software\Tarnel" "InstallDir"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnel"

Page license
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles
LicenseData "${STAGE}\LICENSE"

Section "Tarnel"
    SetOutPath "$INSTDIR"
    File "${STAGE}\tarnel.exe"
    File "${STAGE}\tarnel-dump.exe"
    File "${STAGE}\ktostore.exe"
    File "${STAGE}\README.md"
    File "${STAGE}\LICENSE"
    SetOutPath "$INSTDIR\demo"
    File "${STAGE}\demo\main.db"
    File "${STAGE}\demo\lhc.db"
    SetOutPath "$INSTDIR"

    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr HKCU "Software\Tarnel" "InstallDir" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarnel"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Tarnel developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnel.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

    CreateDirectory "$SMPROGRAMS\Tarnel"
    CreateShortcut "$SMPROGRAMS\Tarnel\Tarnel.lnk" "$INSTDIR\tarnel.exe"
    CreateShortcut "$SMPROGRAMS\Tarnel\Tarnel (demo stores).lnk" "$INSTDIR\tarnel.exe" \
        '"$INSTDIR\demo\main.db" "$INSTDIR\demo\lhc.db"'
    CreateShortcut "$SMPROGRAMS\Tarnel\README.lnk" "$INSTDIR\README.md"
    CreateShortcut "$SMPROGRAMS\Tarnel\Uninstall Tarnel.lnk" "$INSTDIR\uninstall.exe"
SectionEnd

Section "Uninstall"
    Delete "$INSTDIR\tarnel.exe"
    Delete "$INSTDIR\tarnel-dump.exe"
    Delete "$INSTDIR\ktostore.exe"
    Delete "$INSTDIR\README.md"
    Delete "$INSTDIR\LICENSE"
    Delete "$INSTDIR\demo\main.db"
    Delete "$INSTDIR\demo\lhc.db"
    RMDir "$INSTDIR\demo"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Tarnel\Tarnel.lnk"
    Delete "$SMPROGRAMS\Tarnel\Tarnel (demo stores).lnk"
    Delete "$SMPROGRAMS\Tarnel\README.lnk"
    Delete "$SMPROGRAMS\Tarnel\Uninstall Tarnel.lnk"
    RMDir "$SMPROGRAMS\Tarnel"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    DeleteRegKey HKCU "Software\Tarnel"
SectionEnd
