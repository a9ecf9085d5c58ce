#pragma once

// The program's e-mail pattern: the invitation page, the settings window and the registration
// pages judge an address by this one expression (an exact match).
inline constexpr char cEmailPattern[]
    = "^(([^<>()[\\]\\.,;:\\s@\\\"]+(\\.[^<>()[\\]\\.,;:\\s@\\\"]+)*)|(\\\".+\\\"))@((\\[(2([0-4]\\d|5[0-5])|"
      "1?\\d{1,2})"
      "(\\.(2([0-4]\\d|5[0-5])|1?\\d{1,2})){3}\\])|(([a-zA-Z\\-0-9]+\\.)+[a-zA-Z]{2,}))$";
