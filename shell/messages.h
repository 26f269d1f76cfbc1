#pragma once
// The texts the user sees, as UTF-16 for MessageBoxW: they read the same on every Windows,
// whatever its ANSI code page (the ANSI texts read right only where it is Shift-JIS, 932).
// The source is UTF-8; the compiler turns these wide literals into UTF-16.

// WinMain: the saver window could not be registered or created.
#define TEXT_NO_WINDOW L"ウィンドウが作成できません"
#define CAPTION_NO_WINDOW L"初期化エラー"

// The password check could not be made (registry key or PASSWORD.CPL unavailable).
#define TEXT_NO_PASSWORD_CHECK L"パスワードを確認できません"
#define CAPTION_NO_PASSWORD_CHECK L"設定値取得エラー"

// Change-password mode: MPR.DLL could not be loaded.
#define TEXT_NO_MPR L"MPR.DLLが見つかりません"
#define CAPTION_NO_MPR L"TOVAN"
