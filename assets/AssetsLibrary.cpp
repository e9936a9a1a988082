// The asset model and MIME helpers library; its parts live in the files beside this one.
namespace DraveneMIMEEngineCommon {
}
