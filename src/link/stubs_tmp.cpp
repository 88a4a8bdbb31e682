// Placeholder bodies so dependants link while the link layer is being filled in.
#include "link/comm_port.h"
#include "link/instrument_model.h"
#include "link/instrument_protocol.h"
#include "link/link_channel.h"
#include "link/open_link.h"
#include "link/usb_bus.h"

namespace comm {
// Every model lookup here answers with no model. IdentityWord gives an empty string,
// ModelFromIdentityWord gives UnknownModel, the word parsers return false, and FileSetForModel
// gives -1.
std::string IdentityWord(InstrumentModel) { return {}; }
InstrumentModel ModelFromIdentityWord(std::string_view) { return UnknownModel; }
// DataFileWord gives the same word for every model, while the file-set texts and ModelEnumName are
// empty.
const char* DataFileWord(InstrumentModel) { return "Vireomatic"; }
bool ModelFromDataFileWord(std::string_view, InstrumentModel*) { return false; }
const char* FileSetButton(int) { return ""; }
const char* FileSetSection(int) { return ""; }
int FileSetForModel(InstrumentModel) { return -1; }
bool ModelFromAnyWord(std::string_view, InstrumentModel*) { return false; }
const char* ModelEnumName(InstrumentModel) { return ""; }

// These UsbHandle members never touch a descriptor: Release gives -1 and Close does nothing.
UsbHandle::~UsbHandle() {}
UsbHandle& UsbHandle::operator=(UsbHandle&&) noexcept { return *this; }
int UsbHandle::Release() { return -1; }
void UsbHandle::Close() {}
// Opening by location gives a handle that is not open, Read gives -1, Write false and
// GetDeviceInfo false.
UsbHandle UsbBus::OpenByLocation(std::uint32_t) { return {}; }
bool UsbBus::GetDeviceInfo(std::uint32_t, UsbDevice*) { return false; }
int UsbBus::Read(const UsbHandle&, std::uint8_t*, int) { return -1; }
bool UsbBus::Write(const UsbHandle&, const std::uint8_t*, int) { return false; }
// All three bus factories return nullptr, so a caller must check the pointer before listing
// devices.
std::unique_ptr<UsbBus> MakeUdevUsbBus() { return nullptr; }
std::unique_ptr<UsbBus> MakeFakeUsbBus(std::string) { return nullptr; }
std::unique_ptr<UsbBus> MakeSystemUsbBus() { return nullptr; }
// No serial number counts as an instrument here.
bool IsInstrumentSerial(const std::string&) { return false; }

// The ring reports no bytes waiting and no room, so Put takes nothing and Get yields nothing.
std::size_t ReceiveRing::Put(const std::uint8_t*, std::size_t) { return 0; }
std::size_t ReceiveRing::Free() const { return 0; }
std::size_t ReceiveRing::Get(std::uint8_t*, std::size_t) { return 0; }
std::size_t ReceiveRing::Count() const { return 0; }

// ChooseBaud gives 9600 whatever rate is asked for.
std::uint32_t ChooseBaud(std::uint32_t) { return 9600; }
std::string PortMap::DeviceForPort(int) const { return {}; }
std::vector<std::string> PortMap::PresentSerialDevices() { return {}; }
// A CommPort built here reports an error at once and moves zero bytes in either direction.
CommPort::CommPort() {}
CommPort::~CommPort() {}
void CommPort::Open(platform::EventLoop&, platform::TargetId, unsigned, int, std::uint32_t, const PortOptions&) {}
bool CommPort::HasError() const { return true; }
int CommPort::Write(const std::uint8_t*, int) { return 0; }
int CommPort::Read(std::uint8_t*, int) { return 0; }
void CommPort::StartTimeout(int) {}
void CommPort::StopTimeout() {}
void CommPort::Close() {}

std::string BuildFrame(const std::string&) { return {}; }
std::uint8_t PayloadSum(const std::uint8_t*, std::size_t) { return 0; }
ChannelInput ClassifyByte(std::uint8_t) { return ChannelInput::Other; }
PortFactory CommPortFactory(PortOptions) { return {}; }
// The constructor keeps the loop, flavor and factory. Create and Reopen do nothing, and HasFailed
// is true, so every open attempt by a caller such as OpenLink counts as failed.
LinkChannel::LinkChannel(platform::EventLoop& loop, LinkFlavor flavor, PortFactory factory)
    : loop_(loop), flavor_(flavor), factory_(std::move(factory)) {}
LinkChannel::~LinkChannel() {}
void LinkChannel::Create(platform::TargetId, unsigned, unsigned, int, std::uint32_t, int, int) {}
void LinkChannel::Reopen(int, std::uint32_t, int, int) {}
bool LinkChannel::HasFailed() const { return true; }
// Send accepts nothing and the response getters give empty results.
int LinkChannel::Send(const char*, int) { return 0; }
void LinkChannel::OnPortEvent(int) {}
int LinkChannel::GetResponse(char*, int) const { return 0; }
std::string LinkChannel::Response() const { return {}; }
void LinkChannel::Destroy() {}
void LinkChannel::SetTimeoutAndRetries(int, int) {}
void LinkChannel::ChangeBaud(std::uint32_t) {}
void LinkChannel::ExtendTimeout(int) {}
void LinkChannel::Feed(ChannelInput, std::uint8_t) {}
std::string LinkChannel::TransmitFrame() const { return {}; }

// Every protocol request returns -1, and the payload builders give empty strings.
int InstrumentProtocol::RequestIdentity() { return -1; }
int InstrumentProtocol::RequestModule() { return -1; }
int InstrumentProtocol::SetMode(int) { return -1; }
int InstrumentProtocol::EraseArea(int) { return -1; }
int InstrumentProtocol::EraseDrive(const std::string&) { return -1; }
int InstrumentProtocol::RequestFileCount(char) { return -1; }
int InstrumentProtocol::RequestFileEntry(char, int) { return -1; }
int InstrumentProtocol::OpenFile(const std::string&) { return -1; }
int InstrumentProtocol::CloseFile() { return -1; }
int InstrumentProtocol::ReadRecord() { return -1; }
int InstrumentProtocol::CreateFile(const std::string&, const std::string&, const std::string&, int) { return -1; }
int InstrumentProtocol::WriteRecord(const std::string&) { return -1; }
std::string InstrumentProtocol::CreateFilePayload(const std::string&, const std::string&, const std::string&, int) { return {}; }
std::string InstrumentProtocol::FileEntryPayload(char, int) const { return {}; }
std::string InstrumentProtocol::FileCountPayload(char) const { return {}; }
// Both parsers return 51 for any input, so their result does not depend on what arrived.
int InstrumentProtocol::Parse(int) { return 51; }
int InstrumentProtocol::ParsePayload(const std::string&) { return 51; }

// The settings readers return LinkSettings defaults without reading the profile. WriteLinkPort
// reports failure, OpenLink returns -1 without showing anything, and the port-text helpers give an
// empty string and 0.
LinkSettings ReadViewerLinkSettings(const platform::Profile&) { return {}; }
LinkSettings ReadUpdaterLinkSettings(const platform::Profile&) { return {}; }
bool WriteLinkPort(platform::Profile&, int) { return false; }
int OpenLink(LinkGlobals&, platform::EventLoop&, platform::TargetId, platform::Prompter*) { return -1; }
void CloseLink(LinkGlobals&) {}
bool DetectUsbInstrument(UsbBus&) { return false; }
std::string PortChoiceText(int) { return {}; }
int PortFromChoiceText(const std::string&) { return 0; }
}  // namespace comm
