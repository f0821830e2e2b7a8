#!/usr/bin/perl
# Writes, for each interface named, a class "<Interface>Stub" that derives from the SDK's own
# interface class and answers E_NOTIMPL to every method of it and of its bases above
# IUnknown. The stand-in runtime overrides only what the launcher calls; the stubs are made
# from the restored SDK header at build time, so the method tables are the SDK's.
#
#   make_stubs.pl WebView2.h out.h ICoreWebView2 ICoreWebView2Controller2 ...
use strict;
use warnings;

my ($header, $out, @wanted) = @ARGV;
open(my $in, "<", $header) or die "cannot read $header: $!";
my $text = do { local $/; <$in> };
close($in);

# The C++ form of each interface: "    Name : public Base\n    {\n    public:" ... "    };"
my %base;
my %methods;
while ($text =~ /^    (\w+) : public (\w+)\s*\{\s*public:(.*?)^    \};/msg) {
    my ($name, $parent, $body) = ($1, $2, $3);
    $body =~ s{/\*.*?\*/}{}gs;
    my @decls;
    while ($body =~ /virtual\s+HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0\s*;/gs) {
        my ($method, $params) = ($1, $2);
        $params =~ s/\s+/ /g;
        $params =~ s/^ | $//g;
        push @decls, "HRESULT STDMETHODCALLTYPE $method($params) override { return E_NOTIMPL; }";
    }
    $base{$name} = $parent;
    $methods{$name} = \@decls;
}

open(my $o, ">", $out) or die "cannot write $out: $!";
print $o "// Generated from the WebView2 SDK's header by make_stubs.pl. Do not edit.\n#pragma once\n";
print $o "#include <WebView2.h>\n\n";
for my $name (@wanted) {
    die "no interface $name in $header\n" unless exists $methods{$name};
    my @chain;
    for (my $i = $name; $i ne "IUnknown"; $i = $base{$i}) {
        die "no interface $i in $header\n" unless exists $methods{$i};
        unshift @chain, $i;
    }
    print $o "struct ${name}Stub : public $name {\n";
    for my $i (@chain) {
        print $o "    $_\n" for @{ $methods{$i} };
    }
    print $o "};\n\n";
}
close($o);
