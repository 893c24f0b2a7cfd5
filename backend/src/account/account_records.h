#pragma once

// The argument records of the account commands, decoded field by field in declared order.

#include "ipc/args.h"

#include <optional>
#include <string>

namespace vantrel::account {

struct LoginArgs {
    static constexpr std::string_view record_name = "LoginArgs";
    static constexpr std::size_t field_count = 2;

    // An e-mail address or a user name, as typed.
    std::string email;
    std::string password;

    static LoginArgs from_record(ipc::RecordReader& r)
    {
        LoginArgs a;
        a.email = r.required<std::string>("email");
        a.password = r.required<std::string>("password");
        return a;
    }
};

struct RegisterArgs {
    static constexpr std::string_view record_name = "RegisterArgs";
    static constexpr std::size_t field_count = 3;

    std::string email;
    std::string password;
    std::optional<std::string> username;

    static RegisterArgs from_record(ipc::RecordReader& r)
    {
        RegisterArgs a;
        a.email = r.required<std::string>("email");
        a.password = r.required<std::string>("password");
        a.username = r.optional<std::string>("username");
        return a;
    }
};

struct SetApiBaseArgs {
    static constexpr std::string_view record_name = "SetApiBaseArgs";
    static constexpr std::size_t field_count = 1;

    std::string url;

    static SetApiBaseArgs from_record(ipc::RecordReader& r)
    {
        SetApiBaseArgs a;
        a.url = r.required<std::string>("url");
        return a;
    }
};

struct PushArgs {
    static constexpr std::string_view record_name = "PushArgs";
    static constexpr std::size_t field_count = 1;

    Json preferences;

    static PushArgs from_record(ipc::RecordReader& r)
    {
        PushArgs a;
        a.preferences = r.required<Json>("preferences");
        return a;
    }
};

struct ChangePasswordArgs {
    static constexpr std::string_view record_name = "ChangePasswordArgs";
    static constexpr std::size_t field_count = 3;

    std::string current_password;
    std::string new_password;
    Json preferences;

    static ChangePasswordArgs from_record(ipc::RecordReader& r)
    {
        ChangePasswordArgs a;
        a.current_password = r.required<std::string>("currentPassword");
        a.new_password = r.required<std::string>("newPassword");
        a.preferences = r.required<Json>("preferences");
        return a;
    }
};

struct DeleteAccountArgs {
    static constexpr std::string_view record_name = "DeleteAccountArgs";
    static constexpr std::size_t field_count = 1;

    std::string password;

    static DeleteAccountArgs from_record(ipc::RecordReader& r)
    {
        DeleteAccountArgs a;
        a.password = r.required<std::string>("password");
        return a;
    }
};

struct VerifyArgs {
    static constexpr std::string_view record_name = "VerifyArgs";
    static constexpr std::size_t field_count = 1;

    std::string code;

    static VerifyArgs from_record(ipc::RecordReader& r)
    {
        VerifyArgs a;
        a.code = r.required<std::string>("code");
        return a;
    }
};

}
