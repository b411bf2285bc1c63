#!/usr/bin/perl
# Rewrites the .deb named by the first argument in place, so that its bytes
# depend on its files alone:
# - every ar member gets the mode 0644 (an ar header holds it as 8
#   characters at offset 40, the member follows, padded to an even size);
# - the control file's Installed-Size becomes the second argument, the
#   size counted from the files (deb-members.cmake), in place of CPack's,
#   which adds the sizes that the file system gives its folders. The
#   control archive may be compressed in any of the ways dpkg reads
#   (control.tar, .gz, .xz or .zst: CMake 3.25 writes .gz, CMake 4.3
#   .xz); a package with none of them is an error, as its size
#   would stay CPack's.
use strict;
use warnings;

my ($path, $installed_size) = @ARGV;
die "usage: deb-members.pl FILE.deb INSTALLED_SIZE\n"
  unless defined $installed_size && $installed_size =~ /^[0-9]+$/;

open(my $deb, '<:raw', $path) or die "$path: $!\n";
my $archive = do { local $/; <$deb> };
close($deb);
substr($archive, 0, 8) eq "!<arch>\n" or die "$path: not an ar archive\n";

# Each kind of control archive, and the commands that unpack and pack it
# again: one xz thread, as the output of several depends on their number,
# and gzip without the time and name.
my %compression = (
  ''    => ['cat', 'cat'],
  '.gz' => ['gzip -dc', 'gzip -9 -n -c'],
  '.xz' => ['xz -dc', 'xz -c -T1'],
  '.zst' => ['zstd -dcq', 'zstd -cq -19 -T1'],
);

my $out = "!<arch>\n";
my $at = 8;
my $controls = 0;
while ($at < length $archive) {
  my $header = substr($archive, $at, 60);
  my $size = substr($header, 48, 10) + 0;
  my $data = substr($archive, $at + 60, $size);
  $at += 60 + $size + $size % 2;
  if ($header =~ m{^control\.tar(\.gz|\.xz|\.zst|)/? }) {
    $data = control_with_size($data, @{$compression{$1}});
    $controls++;
    substr($header, 48, 10) = sprintf('%-10d', length $data);
  }
  substr($header, 40, 8) = sprintf('%-8s', '100644');
  $out .= $header . $data . (length($data) % 2 ? "\n" : '');
}

$controls == 1
  or die "$path: $controls control archives (control.tar, .gz, .xz or .zst), not one\n";

open($deb, '>:raw', $path) or die "$path: $!\n";
print $deb $out;
close($deb) or die "$path: $!\n";

# The control archive with the control file's Installed-Size replaced. A
# tar header holds the size in octal at offset 124 and a checksum of the
# header at 148; the data follows, padded to 512 bytes.
# $_[1] and $_[2] are the commands that unpack and pack it.
sub control_with_size {
  my ($packed, $unpack, $pack) = @_;
  my $tar = filter($unpack, $packed);
  my ($result, $at) = ('', 0);
  while ($at + 512 <= length $tar) {
    my $header = substr($tar, $at, 512);
    if ($header =~ /^\0*$/) {
      $result .= substr($tar, $at);
      last;
    }
    my $size = oct(substr($header, 124, 12) =~ s/[\0 ]+$//r);
    my $data = substr($tar, $at + 512, $size);
    $at += 512 + (($size + 511) & ~511);
    my $name = substr($header, 0, 100) =~ s/\0.*//sr;
    if ($name =~ m{^(\./)?control$}) {
      $data =~ s/^Installed-Size: [0-9]+$/Installed-Size: $installed_size/m
        or die "$path: the control file has no Installed-Size\n";
      substr($header, 124, 12) = sprintf("%011o\0", length $data);
      substr($header, 148, 8) = ' ' x 8;
      my $sum = unpack('%32C*', $header);
      substr($header, 148, 8) = sprintf("%06o\0 ", $sum);
    }
    $result .= $header . $data . ("\0" x ((512 - length($data) % 512) % 512));
  }
  return filter($pack, $result);
}

# Runs the data through the command and returns what it writes. Both fit
# in a pipe's buffer (a control archive is a few KiB), so writing all before
# reading cannot block.
sub filter {
  my ($command, $data) = @_;
  require IPC::Open2;
  my $pid = IPC::Open2::open2(my $from, my $to, $command);
  binmode($from);
  binmode($to);
  print $to $data;
  close($to);
  my $result = do { local $/; <$from> };
  waitpid($pid, 0);
  $? == 0 or die "$command failed\n";
  return $result;
}
