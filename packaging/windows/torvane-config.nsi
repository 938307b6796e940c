; The installer of the Torvane Configuration Tool for 64-bit Windows. scripts/windows/make-installer.sh
; runs it with the folder to install and the lists of its files:
;   makensis -DVERSION=1.0.0.0 -DSOURCE=<folder> -DFILES=<install.nsh> -DREMOVE=<remove.nsh>
;            -DOUTFILE=<setup.exe> [-DICON=<.ico>] [-DSIGN=<command that signs a file in place>]
;            torvane-config.nsi
;
; For the user alone by default, into %LOCALAPPDATA%\Programs, with no administrator rights;
; started as administrator (elevated), for every user, into Program Files. /CurrentUser and
; /AllUsers on the command line choose; /S installs silently, /D=folder sets the folder.
; The uninstaller removes exactly the files the installer put there, the start menu
; entries, the file type and its own entry; the user's profiles, backups and settings stay,
; also those in the program's folder. Installing over an earlier version first lets the
; earlier uninstaller remove its own files (so none of them is left behind), then installs.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel user

!include LogicLib.nsh
!include FileFunc.nsh

!define PRODUCT "Torvane Configuration Tool"
!define WINDOW_NAME "KVX VOVUD ZMO CONTROLLER SOFTWARE"
!define CONSOLE_NAME "Torvane command line"
!define PUBLISHER "Torvane"
!define COPYRIGHT "Copyright (C) 2026 Torvane Configuration Tool developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TorvaneConfigurationTool"
!define PROGID "Torvane.Profile"

Name "${PRODUCT} ${VERSION}"
Caption "${PRODUCT} ${VERSION} Setup"
OutFile "${OUTFILE}"
!ifdef ICON
Icon "${ICON}"
UninstallIcon "${ICON}"
!endif
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"

!ifdef SIGN
!finalize '${SIGN} "%1"'
!uninstfinalize '${SIGN} "%1"'
!endif

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; 1 when installed for every user (HKLM, Program Files, the common start menu).
Var AllUsers

Function .onInit
    UserInfo::GetAccountType
    Pop $0
    StrCpy $AllUsers 0
    ${If} $0 == "Admin"
        StrCpy $AllUsers 1
    ${EndIf}
    ${GetParameters} $1
    ClearErrors
    ${GetOptions} $1 "/CurrentUser" $2
    ${IfNot} ${Errors}
        StrCpy $AllUsers 0
    ${EndIf}
    ClearErrors
    ${GetOptions} $1 "/AllUsers" $2
    ${IfNot} ${Errors}
        ${If} $0 != "Admin"
            MessageBox MB_ICONSTOP "Installing for every user needs an administrator: start the installer with $\"Run as administrator$\"." /SD IDOK
            Abort
        ${EndIf}
        StrCpy $AllUsers 1
    ${EndIf}
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
    ; /D= on the command line has set the folder already; otherwise an earlier
    ; installation's folder, or the usual one.
    ${If} $INSTDIR == ""
        ReadRegStr $INSTDIR SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $INSTDIR == ""
        ${If} $AllUsers == 1
            StrCpy $INSTDIR "$PROGRAMFILES64\${PRODUCT}"
        ${Else}
            StrCpy $INSTDIR "$LOCALAPPDATA\Programs\${PRODUCT}"
        ${EndIf}
    ${EndIf}
FunctionEnd

Section "Install"
    ; An earlier version removes its own files first; _? keeps its uninstaller where it
    ; is and makes the installer wait for it.
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    ${EndIf}

    !include "${FILES}"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The window, and a console in which torvane-cli is typed as it is, opened in the
    ; user's own folder.
    CreateDirectory "$SMPROGRAMS\${PRODUCT}"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${WINDOW_NAME}.lnk" "$INSTDIR\torvane-config.exe"
    SetOutPath "$PROFILE"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}\${CONSOLE_NAME}.lnk" "$SYSDIR\cmd.exe" \
        '/k title ${CONSOLE_NAME}& set "PATH=$INSTDIR;%PATH%"& torvane-cli --version' \
        "$INSTDIR\torvane-cli.exe" 0
    SetOutPath "$INSTDIR"

    ; Profiles open in the window. .el is claimed only when no other program has it;
    ; "Open with" offers the window either way.
    WriteRegStr SHCTX "Software\Classes\${PROGID}" "" "Torvane profile"
    WriteRegStr SHCTX "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\torvane-config.exe,0"
    WriteRegStr SHCTX "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\torvane-config.exe" "%1"'
    WriteRegStr SHCTX "Software\Classes\.el\OpenWithProgids" "${PROGID}" ""
    ReadRegStr $0 SHCTX "Software\Classes\.el" ""
    ${If} $0 == ""
        WriteRegStr SHCTX "Software\Classes\.el" "" "${PROGID}"
    ${EndIf}
    ; SHCNE_ASSOCCHANGED: Explorer shows the new type at once.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    ; Apps & features.
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\torvane-config.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    ; Installed for every user when the machine-wide entry names this folder.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            MessageBox MB_ICONSTOP "This installation is for every user: start the uninstaller as administrator." /SD IDOK
            Abort
        ${EndIf}
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

Section "Uninstall"
    ; The installed files one by one, then their folders if nothing else is in them:
    ; whatever the user keeps there stays.
    !include "${REMOVE}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\${PRODUCT}\${WINDOW_NAME}.lnk"
    Delete "$SMPROGRAMS\${PRODUCT}\${CONSOLE_NAME}.lnk"
    RMDir "$SMPROGRAMS\${PRODUCT}"

    DeleteRegKey SHCTX "Software\Classes\${PROGID}"
    DeleteRegValue SHCTX "Software\Classes\.el\OpenWithProgids" "${PROGID}"
    DeleteRegKey /ifempty SHCTX "Software\Classes\.el\OpenWithProgids"
    ReadRegStr $0 SHCTX "Software\Classes\.el" ""
    ${If} $0 == "${PROGID}"
        DeleteRegValue SHCTX "Software\Classes\.el" ""
    ${EndIf}
    DeleteRegKey /ifempty SHCTX "Software\Classes\.el"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
