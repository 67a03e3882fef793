// The built-in sample catalogue: common IP protocols with real field abbreviations, a few
// socket properties and packet types, and some value tables, in the loader's row format.
#include "CatalogueLoader.h"

namespace memorymodel {

// Rows are separated by newlines and columns by literal tabs, and the first column tells the kind
// of row. An F row gives display name, designator, field type and protocol, so "Time to Live" is
// ip.ttl under ip. That protocol column matches the last column of a P row, and V, R and T rows
// start with the designator of an F row, so renaming one means changing the others too. Display
// names repeat, as "Source Address" does for ip.src and ipv6.src, so they cannot serve as keys. F
// rows end in a tab, which an editor that trims trailing blanks would remove.
std::string_view SampleCatalogue() noexcept {
    static constexpr std::string_view kSample = R"catalogue(P	Ethernet II	eth
P	Address Resolution Protocol	arp
P	Internet Protocol Version 4	ip
P	Internet Protocol Version 6	ipv6
P	Internet Control Message Protocol	icmp
P	Transmission Control Protocol	tcp
P	User Datagram Protocol	udp
P	Domain Name System	dns
P	Hypertext Transfer Protocol	http
P	Transport Layer Security	tls
F	Destination	eth.dst	FT_ETHER	eth	BASE_NONE	0x0	
F	Source	eth.src	FT_ETHER	eth	BASE_NONE	0x0	
F	Type	eth.type	FT_UINT16	eth	BASE_HEX	0x0	
F	Hardware type	arp.hw.type	FT_UINT16	arp	BASE_DEC	0x0	
F	Opcode	arp.opcode	FT_UINT16	arp	BASE_DEC	0x0	
F	Sender IP address	arp.src.proto_ipv4	FT_IPv4	arp	BASE_NONE	0x0	
F	Version	ip.version	FT_UINT8	ip	BASE_DEC	0x0	
F	Header Length	ip.hdr_len	FT_UINT8	ip	BASE_DEC	0x0	
F	Time to Live	ip.ttl	FT_UINT8	ip	BASE_DEC	0x0	
F	Protocol	ip.proto	FT_UINT8	ip	BASE_DEC	0x0	
F	Source Address	ip.src	FT_IPv4	ip	BASE_NONE	0x0	
F	Destination Address	ip.dst	FT_IPv4	ip	BASE_NONE	0x0	
F	Don't fragment	ip.flags.df	FT_BOOLEAN	ip	8	0x0	
F	Next Header	ipv6.nxt	FT_UINT8	ipv6	BASE_DEC	0x0	
F	Hop Limit	ipv6.hlim	FT_UINT8	ipv6	BASE_DEC	0x0	
F	Source Address	ipv6.src	FT_IPv6	ipv6	BASE_NONE	0x0	
F	Destination Address	ipv6.dst	FT_IPv6	ipv6	BASE_NONE	0x0	
F	Type	icmp.type	FT_UINT8	icmp	BASE_DEC	0x0	
F	Code	icmp.code	FT_UINT8	icmp	BASE_DEC	0x0	
F	Checksum	icmp.checksum	FT_UINT16	icmp	BASE_HEX	0x0	
F	Source Port	tcp.srcport	FT_UINT16	tcp	BASE_PT_TCP	0x0	
F	Destination Port	tcp.dstport	FT_UINT16	tcp	BASE_PT_TCP	0x0	
F	Source or Destination Port	tcp.port	FT_UINT16	tcp	BASE_PT_TCP	0x0	
F	Sequence Number	tcp.seq	FT_UINT32	tcp	BASE_DEC	0x0	
F	Flags	tcp.flags	FT_UINT16	tcp	BASE_HEX	0x0	
F	Syn	tcp.flags.syn	FT_BOOLEAN	tcp	12	0x0	
F	Acknowledgment	tcp.flags.ack	FT_BOOLEAN	tcp	12	0x0	
F	Window	tcp.window_size_value	FT_UINT16	tcp	BASE_DEC	0x0	
F	Source Port	udp.srcport	FT_UINT16	udp	BASE_PT_UDP	0x0	
F	Destination Port	udp.dstport	FT_UINT16	udp	BASE_PT_UDP	0x0	
F	Source or Destination Port	udp.port	FT_UINT16	udp	BASE_PT_UDP	0x0	
F	Length	udp.length	FT_UINT16	udp	BASE_DEC	0x0	
F	Transaction ID	dns.id	FT_UINT16	dns	BASE_HEX	0x0	
F	Name	dns.qry.name	FT_STRING	dns	BASE_NONE	0x0	
F	Type	dns.qry.type	FT_UINT16	dns	BASE_DEC	0x0	
F	Response code	dns.flags.rcode	FT_UINT16	dns	BASE_DEC	0x0	
F	Request Method	http.request.method	FT_STRING	http	BASE_NONE	0x0	
F	Request URI	http.request.uri	FT_STRING	http	BASE_NONE	0x0	
F	Host	http.host	FT_STRING	http	BASE_NONE	0x0	
F	Status Code	http.response.code	FT_UINT16	http	BASE_DEC	0x0	
F	Content type	tls.record.content_type	FT_UINT8	tls	BASE_DEC	0x0	
F	Version	tls.record.version	FT_UINT16	tls	BASE_HEX	0x0	
F	Handshake Type	tls.handshake.type	FT_UINT8	tls	BASE_DEC	0x0	
F	Server Name	tls.handshake.extensions_server_name	FT_STRING	tls	BASE_NONE	0x0	
F	Session data	tls.app_data	FT_BYTES	tls	BASE_NONE	0x0	
SP	Local address	socket.local.address
SP	Local port	socket.local.port
SP	Remote address	socket.remote.address
SP	Remote port	socket.remote.port
SP	Receive buffer size	socket.rcvbuf
SP	Send buffer size	socket.sndbuf
PT	Frame	packet.frame
PT	IPv4 datagram	packet.ipv4
PT	IPv6 datagram	packet.ipv6
PT	TCP segment	packet.tcp
PT	UDP datagram	packet.udp
V	eth.type	0x0800	IPv4
V	eth.type	0x0806	ARP
V	eth.type	0x86dd	IPv6
V	eth.type	0x8100	802.1Q Virtual LAN
V	arp.opcode	1	request
V	arp.opcode	2	reply
V	ip.proto	1	ICMP
V	ip.proto	6	TCP
V	ip.proto	17	UDP
V	ip.proto	58	IPv6-ICMP
V	ipv6.nxt	6	TCP
V	ipv6.nxt	17	UDP
V	ipv6.nxt	58	ICMPv6
V	icmp.type	0	Echo (ping) reply
V	icmp.type	3	Destination unreachable
V	icmp.type	8	Echo (ping) request
V	icmp.type	11	Time-to-live exceeded
V	dns.qry.type	1	A
V	dns.qry.type	28	AAAA
V	dns.qry.type	5	CNAME
V	dns.qry.type	15	MX
V	dns.flags.rcode	0	No error
V	dns.flags.rcode	3	No such name
V	tls.record.content_type	20	Change Cipher Spec
V	tls.record.content_type	21	Alert
V	tls.record.content_type	22	Handshake
V	tls.record.content_type	23	Application Data
V	tls.record.version	0x0303	TLS 1.2
V	tls.record.version	0x0304	TLS 1.3
V	tls.handshake.type	1	Client Hello
V	tls.handshake.type	2	Server Hello
V	tls.handshake.type	11	Certificate
R	http.response.code	200	299	Success
R	http.response.code	400	499	Client error
R	http.response.code	500	599	Server error
T	ip.flags.df	Set	Not set
T	tcp.flags.syn	Set	Not set
T	tcp.flags.ack	Set	Not set
)catalogue";
    // Copies only a pointer and a length; the characters belong to a string literal and last as
    // long as the program, so callers may keep views into them. The text starts directly with the
    // first P row, because nothing stands between the opening delimiter and it, and ends with a
    // newline after the last T row. Within a raw string backslashes and quotes stand for
    // themselves, and parentheses such as those in "Echo (ping) reply" do not end it: only a
    // closing parenthesis followed by the delimiter word and a quote does. A comment placed among
    // the rows would become part of the data.
    return kSample;
}

}  // namespace memorymodel
