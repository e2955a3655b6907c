; The Windows installer: vormelin-VERSION-win64-setup.exe, made by
; `cmake --build --preset windows --target package` (cmake/VormelinWindowsInstaller.cmake),
; which installs the build into a stage and passes
;   VERSION   the version
;   STAGE     the staged files (bin\, share\proj, share\gdal, data\, README.html)
;   LISTS     a folder with files.nsh (what to install) and uninstall.nsh
;             (what to remove: exactly those files, then their folders if empty)
;   OUTFILE   the installer
;
; Per machine, into Program Files or the folder given with /D=. /S installs
; and uninstalls silently. Over an installed version it first runs that
; version's uninstaller in place, so files an older version had and this one
; has not go too. The uninstaller removes what the installer wrote (files,
; shortcuts, the Programs and Features entry, the COM registration of the
; viewer) and nothing else: files the user put into the folder, and the
; terrain cache, stay.
;
; The viewer registers itself machine-wide as the COM server Vormelin.Earth
; (vormelin-earth.exe /RegServer), and the uninstaller has it take the
; registration away (/UnregServer) before its files go.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!define PRODUCT "Vormelin"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vormelin"
; No real publisher yet.
!define PUBLISHER "Vormelin project"
!define MENU_FOLDER "$SMPROGRAMS\Vormelin"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\bin\vormelin.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "English"

LangString NeedsX64 ${LANG_SIMPCHINESE} "Vormelin 需要 64 位 Windows。"
LangString NeedsX64 ${LANG_ENGLISH} "Vormelin needs 64-bit Windows."
LangString OldNotRemoved ${LANG_SIMPCHINESE} "无法卸载已安装的 Vormelin（$0）：请先从“程序和功能”中卸载它，再运行本安装程序。"
LangString NotRegistered ${LANG_SIMPCHINESE} "Vormelin Earth 未能注册为 COM 服务器（$0）：桌面程序将找不到它。请以管理员身份重新安装。"
LangString NotRegistered ${LANG_ENGLISH} "Vormelin Earth could not register as a COM server ($0): the desktop program will not find it. Install again as an administrator."
LangString OldNotRemoved ${LANG_ENGLISH} "The installed Vormelin ($0) could not be uninstalled: uninstall it from Programs and Features, then run this installer again."

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP|MB_OK "$(NeedsX64)" /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Vormelin"
  SetShellVarContext all
  ; An installed version goes first, by its own uninstaller, in place.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\Uninstall.exe"
    ClearErrors
    ExecWait '"$0\Uninstall.exe" /S _?=$0' $1
    ${If} ${Errors}
    ${OrIf} $1 != 0
      MessageBox MB_ICONSTOP|MB_OK "$(OldNotRemoved)" /SD IDOK
      Abort
    ${EndIf}
    Delete "$0\Uninstall.exe"
    RMDir "$0"
  ${EndIf}

  !include "${LISTS}\files.nsh"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  ${If} ${FileExists} "$INSTDIR\bin\vormelin-earth.exe"
    ClearErrors
    ExecWait '"$INSTDIR\bin\vormelin-earth.exe" /RegServer' $0
    ${If} ${Errors}
    ${OrIf} $0 != 0
      MessageBox MB_ICONEXCLAMATION|MB_OK "$(NotRegistered)" /SD IDOK
    ${EndIf}
  ${EndIf}

  ; The working folder of the shortcuts is the sample data's.
  SetOutPath "$INSTDIR\data"
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\Vormelin 地形采点.lnk" "$INSTDIR\bin\vormelin.exe"
  CreateShortcut "${MENU_FOLDER}\Vormelin Earth 地形查看.lnk" "$INSTDIR\bin\vormelin-earth.exe"
  CreateShortcut "${MENU_FOLDER}\Vormelin 说明.lnk" "$INSTDIR\README.html"
  CreateShortcut "${MENU_FOLDER}\卸载 Vormelin.lnk" "$INSTDIR\Uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Vormelin 地形采点 ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\vormelin.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  ${If} ${FileExists} "$INSTDIR\bin\vormelin-earth.exe"
    ExecWait '"$INSTDIR\bin\vormelin-earth.exe" /UnregServer'
  ${EndIf}
  Delete "${MENU_FOLDER}\Vormelin 地形采点.lnk"
  Delete "${MENU_FOLDER}\Vormelin Earth 地形查看.lnk"
  Delete "${MENU_FOLDER}\Vormelin 说明.lnk"
  Delete "${MENU_FOLDER}\卸载 Vormelin.lnk"
  RMDir "${MENU_FOLDER}"
  !include "${LISTS}\uninstall.nsh"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
