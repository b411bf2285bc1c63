#!/usr/bin/perl
# Gives each member of the .deb named by the argument the mode 0644, in
# place: an ar header holds its member's mode as 8 characters at offset 40,
# and the member follows it, padded to an even size.
use strict;
use warnings;

my $path = $ARGV[0];
open(my $deb, '+<:raw', $path) or die "$path: $!\n";
my ($magic, $header);
read($deb, $magic, 8) == 8 && $magic eq "!<arch>\n"
  or die "$path: not an ar archive\n";
my $at = 8;
while (seek($deb, $at, 0) && read($deb, $header, 60) == 60) {
  my $size = substr($header, 48, 10) + 0;
  seek($deb, $at + 40, 0) or die "$path: $!\n";
  print $deb sprintf('%-8s', '100644');
  $at += 60 + $size + $size % 2;
}
close($deb) or die "$path: $!\n";
