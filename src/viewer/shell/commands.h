#pragma once
// Command identifiers of the viewer. One number per command, fixed, so that
// menus, accelerators, toolbar and views agree on them and traces read the same.
namespace shell {

constexpr int kIdFileNew = 57600;
constexpr int kIdFileOpen = 57601;
constexpr int kIdFileClose = 57602;
constexpr int kIdFileSave = 57603;
constexpr int kIdFileSaveAs = 57604;
constexpr int kIdFilePrintSetup = 57606;
constexpr int kIdFilePrint = 57607;
constexpr int kIdFilePrintDirect = 57608;
constexpr int kIdFilePrintPreview = 57609;
constexpr int kIdFileMruFirst = 57616;  // the recent files follow on consecutively
constexpr int kIdEditCopy = 57634;
constexpr int kIdEditCut = 57635;
constexpr int kIdEditPaste = 57637;
constexpr int kIdEditUndo = 57643;
constexpr int kIdWindowNew = 57648;
constexpr int kIdWindowArrange = 57649;
constexpr int kIdWindowCascade = 57650;
constexpr int kIdWindowTile = 57651;
constexpr int kIdAppAbout = 57664;
constexpr int kIdAppExit = 57665;
constexpr int kIdNextPane = 57680;
constexpr int kIdPrevPane = 57681;
constexpr int kIdViewToolbar = 59392;
constexpr int kIdViewStatusBar = 59393;

constexpr int kIdFileTransfer = 32771;
// "Properties..." of the report views and of the spectrum/sweep views.
constexpr int kIdPropertiesReport = 32774;
constexpr int kIdPropertiesGraph = 32776;
// Added here: File > Export as PDF.
constexpr int kIdFileExportPdf = 32790;
// File > Export > CSV...
constexpr int kIdFileExportCsv = 32791;
// File > Compare with..., the difference of the two files, and the end of the comparison.
constexpr int kIdFileCompare = 32810;
constexpr int kIdCompareDifference = 32811;
constexpr int kIdCompareRemove = 32812;
// File > Job Details... (what the printed pages say of the job) and View > Settings...
constexpr int kIdFileJobDetails = 32792;
constexpr int kIdViewSettings = 32793;

// Resource numbers of the menus, toolbar and accelerators.
constexpr int kIdrMainFrame = 128;
constexpr int kIdrDocument = 129;

// Number of entries of the recent-file list.
constexpr int kRecentFiles = 4;

// Single-instance names.
constexpr const char* kInstanceMutex = "LUMATRACE-088FA840-B10D-11D3-BC36-006067709674";
constexpr const char* kInstanceMessage = "LUMATRACE-066ED920-A12F-22B3-BC36-005063209544";

}  // namespace shell
