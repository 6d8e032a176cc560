// SPDX-License-Identifier: MIT
#include "convert/systemreason.h"

#include <cerrno>
#include <new>
#include <system_error>

namespace tavren {

// Takes an errno value; 0 has no case of its own here, so InputUnreadable tests for it before
// calling.
std::string SystemReason(int err) {
    switch (err) {
        case ENOENT:
            return "ファイルまたはフォルダーがありません。";
        case EACCES:
            return "アクセスが許可されていません。";
        case EPERM:
            return "この操作は許可されていません。";
        case EISDIR:
            return "フォルダーです。";
        case ENOTDIR:
            return "パスの途中にフォルダーでないものがあります。";
        case ENOSPC:
            return "ディスクに空きがありません。";
        case EROFS:
            return "読み取り専用のファイルシステムです。";
        case EFBIG:
            return "ファイルが大きすぎます。";
        case ENAMETOOLONG:
            return "ファイル名が長すぎます。";
        case ELOOP:
            return "シンボリックリンクをたどる回数が多すぎます。";
        case EMLINK:
            return "リンクが多すぎます。";
        case EBUSY:
            return "使用中です。";
        case ETXTBSY:
            return "実行中のプログラムのファイルです。";
        case EIO:
            return "入出力エラーが起きました。";
        case ENOMEM:
            return "メモリが足りません。";
        case EPIPE:
            return "読み手のいないパイプです。";
        case ESTALE:
            return "ファイルが途中で移動または削除されました。";
        default:
            return std::generic_category().message(err);
    }
}

std::string ExceptionReason(const std::exception_ptr& error) {
    // std::rethrow_exception must not be given null; the empty result makes Make leave out the
    // detail line.
    if (!error) return {};
    try {
        // An exception_ptr does not show its type, so it is thrown again and sorted by the
        // handlers; std::bad_alloc comes first because the std::exception handler would also catch
        // it.
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return SystemReason(ENOMEM);
    } catch (const std::exception& e) {
        return std::string("予期しない例外: ") + e.what();
    } catch (...) {
        // Reached by thrown values not derived from std::exception, which have no what() to quote.
        return "予期しない例外";
    }
}

}  // namespace tavren
