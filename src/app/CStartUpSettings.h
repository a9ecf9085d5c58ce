#pragma once

class CIniFileSettings;

// What the layers below the application learn from it at start-up. The
// settings and the key store lie below the application and never reach up
// into it: the application hands them what they need instead.
class CStartUpSettings
{
public:
    // Registers the language chooser as the global data's language source and
    // hands the key store the private-key pass phrase the settings file sets
    // (the key store keeps its built-in value when the file sets none). Called
    // once, before the start-up steps; calling it again repeats the same.
    static void handDown(const CIniFileSettings &settings);
};
